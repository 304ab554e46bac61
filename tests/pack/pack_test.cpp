// kelvane-pack, the real binary, on small game folders made here. Archives
// are read back by a zip reader of the test's own (the way standard readers
// work: from the end record at the end of the file) and by unzip; bundles by
// tar, readelf and ldd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/game.h"
#include "support/test_support.h"

namespace {

const std::string kPack = KELVANE_PACK_BIN;
// The engine that exe mode is expected to pick when no --engine is given; PackExe compares the
// front of its output with this file.
const std::string kEngine = KELVANE_BIN;

// The binary's own path goes in front, so callers list only what a user would type after the
// command, starting with the mode.
RunResult pack(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kPack};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so even a symbolic link that leads nowhere counts as existing,
  // and a test for "nothing written" would notice it. Failure of lstat for any reason reads as
  // absent.
  return lstat(path.c_str(), &st) == 0;
}

// ---- A zip reader that checks everything the writer promises ----

struct ZipEntry {
  std::string name;
  // The zip method number: 0 for stored, 8 for deflated. read_zip refuses others.
  uint16_t method = 0;
  // The contents after inflating, so tests compare it directly with what they wrote into the game.
  std::string data;
};

// Zip numbers are little-endian: the bytes 50 4b give 0x4b50. The casts matter where char is
// signed, since a byte such as ff would otherwise widen to a negative number and set all the
// higher bits.
uint32_t get16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
// The two halves are joined low half first: 50 4b 01 02 gives 0x4b50 and 0x0201, together
// 0x02014b50. get16 returns an unsigned value, so the shift by 16 cannot overflow into a sign bit.
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }

// Inflates in one call into a buffer of exactly the promised size. On failure it returns a text
// instead of data, which read_zip then rejects because its CRC does not match.
std::string inflate_raw(const std::string& packed, size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // Negative window bits tell zlib to expect a bare deflate stream, which is what a zip entry
  // holds; with a positive value it would look for a zlib header and fail.
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = packed.size();
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = out.size();
  // Z_FINISH asks for the whole stream at once, which works because all the input and all the
  // output space are there.
  int status = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // Both conditions are needed: data longer than size never reaches the end of the stream, and
  // shorter data leaves output space unused.
  return status == Z_STREAM_END && z.avail_out == 0 ? out : "(does not inflate to its size)";
}

// Every entry of the zip at the end of `bytes`, with its data inflated; the
// entries' fixed fields (times, flags, extra fields, offsets from the start
// of the whole file) and CRCs are checked on the way.
::testing::AssertionResult read_zip(const std::string& bytes, std::vector<ZipEntry>* entries) {
  // Cleared first, so a caller can reuse one vector for several archives. After a failure it holds
  // the entries that passed before the bad one.
  entries->clear();
  // An end record without a comment is 22 bytes long, so the search starts there and steps back a
  // byte at a time until the signature matches. npos stands for both a file too short and a search
  // that ran past the start.
  size_t end = bytes.size() < 22 ? std::string::npos : bytes.size() - 22;
  while (end != std::string::npos && get32(bytes, end) != 0x06054b50) end = end == 0 ? std::string::npos : end - 1;
  if (end == std::string::npos) return ::testing::AssertionFailure() << "no end record";
  uint32_t count = get16(bytes, end + 10), directory_size = get32(bytes, end + 12), at = get32(bytes, end + 16);
  // This is what proves that offsets count from the start of the whole file. Take a zip behind a
  // 1000-byte engine, with a 100-byte directory 500 bytes into the zip: the end record is at 1600,
  // so the stored offset has to be 1500. An offset of 500, counted from the zip's start, gives 600
  // and fails.
  if (at + directory_size != end) return ::testing::AssertionFailure() << "directory does not end at the end record";
  for (uint32_t i = 0; i < count; ++i) {
    if (get32(bytes, at) != 0x02014b50) return ::testing::AssertionFailure() << "bad directory entry " << i;
    // Offsets within a central directory entry, whose fixed part is 46 bytes with the name right
    // after it.
    uint32_t flags = get16(bytes, at + 8), method = get16(bytes, at + 10), time = get16(bytes, at + 12),
             date = get16(bytes, at + 14), crc = get32(bytes, at + 16), packed = get32(bytes, at + 20),
             size = get32(bytes, at + 24), name_length = get16(bytes, at + 28), extra = get16(bytes, at + 30),
             comment = get16(bytes, at + 32), local = get32(bytes, at + 42);
    std::string name = bytes.substr(at + 46, name_length);
    // Flag 0x800 marks the name as UTF-8. The date 0x21 is 1 << 5 | 1, month 1 and day 1 of year
    // 0, which in zip is 1 January 1980; a fixed date keeps archives independent of file times.
    if (flags != 0x800 || time != 0 || date != 0x21 || extra != 0 || comment != 0)
      return ::testing::AssertionFailure() << name << ": unexpected flags, time, extra field or comment";
    // The local header repeats CRC and sizes, and they must agree with the directory. A writer
    // that left them zero there and put them behind the data would not pass.
    if (get32(bytes, local) != 0x04034b50 || bytes.compare(local + 30, name_length, name) != 0 ||
        get16(bytes, local + 28) != 0 || get32(bytes, local + 14) != crc || get32(bytes, local + 18) != packed ||
        get32(bytes, local + 22) != size)
      return ::testing::AssertionFailure() << name << ": local header does not match the directory";
    // The local header's fixed part is 30 bytes, and its extra field was just checked to be empty,
    // so the data starts right after the name.
    std::string body = bytes.substr(local + 30 + name_length, packed);
    ZipEntry entry{name, static_cast<uint16_t>(method), method == 0 ? body : inflate_raw(body, size)};
    // By now data of an unknown method has already gone through inflate_raw, but this returns
    // before the entry is added to the list.
    if (method != 0 && method != 8) return ::testing::AssertionFailure() << name << ": method " << method;
    // The CRC covers the data before compression, so this also catches an entry that did not
    // inflate.
    if (crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), entry.data.size()) != crc)
      return ::testing::AssertionFailure() << name << ": CRC does not match";
    entries->push_back(entry);
    // The step to the next directory entry can leave out the extra field and comment because both
    // were checked to be zero long.
    at += 46 + name_length;
  }
  return ::testing::AssertionSuccess();
}

// Keeps the directory's order, so comparing the result with a list checks the sorting as well as
// the names.
std::vector<std::string> names_of(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const ZipEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Runs a program found on PATH (run_process takes a path).
RunResult run_tool(std::vector<std::string> argv, const RunOptions& options = {}) {
  // env looks the program up and then becomes it, so the status is the tool's own. argv is a copy,
  // and the caller's list stays as it was.
  argv.insert(argv.begin(), "/usr/bin/env");
  return run_process(argv, options);
}

bool have_program(const std::string& name) {
  // command is built into the shell, hence the sh. The name is pasted into the shell's command
  // line, so it has to be a plain word.
  return run_tool({"sh", "-c", "command -v " + name + " >/dev/null"}).status == 0;
}

// ---- Game folders ----

// A game that passes every check, in dir/game.
struct GameDir {
  // The game is a subfolder of this one, which leaves room beside it for outputs and for
  // neighbouring files.
  TempDir dir;
  GameDir() {
    // Both files are needed for a game to pass: a config that sets short_name, and the start
    // script. Tests break a game by overwriting or removing one of them.
    write("config.lua", "zo.config.short_name = 'packed'\n");
    write("main.lua", "local x = 1\nlog(x)\n");
  }
  std::string path() const { return dir.path() + "/game"; }
  // An empty name gives the folder itself with a slash at its end, which one test uses as HOME.
  std::string out(const std::string& name) const { return dir.path() + "/" + name; }
  // The name is relative to the game folder, and "../" at its front steps out to the files beside
  // it.
  void write(const std::string& name, const std::string& contents) const { dir.write("game/" + name, contents); }
  void link(const std::string& target, const std::string& name) const {
    // The target is stored as written, so a relative one is resolved from the folder that holds
    // the link. A failed assertion returns from link alone; the test itself goes on.
    ASSERT_EQ(symlink(target.c_str(), (path() + "/" + name).c_str()), 0);
  }
};

std::string random_bytes(size_t n) {
  // The fixed seed makes every call with the same n return the same bytes, which lets two folders
  // get equal files without sharing a variable. Such noise gives deflate nothing to shrink.
  std::mt19937 random(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// ---- archive ----

TEST(PackArchive, EntriesAreTheGameSortedWithTheirBytes) {
  GameDir game;
  std::string noise = random_bytes(5000);
  game.write("levels/one.lua", "return {1, 2, 3}\n");
  game.write("images/ball.png", noise);  // does not shrink: stored
  game.write("text.txt", std::string(10000, 'a'));
  game.write("caf\xc3\xa9.json", "{}");
  game.write("a.b", "x");  // sorts between "a" things and "a/" things: byte order
  game.write("a/c.lua", "return 1");
  RunResult r = pack({"archive", game.path(), "-o", game.out("game.zip")});
  ASSERT_EQ(r.status, 0) << r.output;
  // The four scripts are a/c.lua, config.lua, levels/one.lua and main.lua; the other four files
  // are not Lua and are not counted.
  EXPECT_NE(r.output.find("kelvane-pack: checking 4 scripts"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kelvane-pack: wrote "), std::string::npos) << r.output;

  std::vector<ZipEntry> entries;
  ASSERT_TRUE(read_zip(read_file(game.out("game.zip")), &entries));
  // Whole paths are compared byte by byte: '.' is 0x2e and '/' is 0x2f, so a.b comes before
  // a/c.lua.
  EXPECT_EQ(names_of(entries),
            (std::vector<std::string>{"a.b", "a/c.lua", "caf\xc3\xa9.json", "config.lua", "images/ball.png",
                                      "levels/one.lua", "main.lua", "text.txt"}));
  std::map<std::string, ZipEntry> by_name;
  for (const ZipEntry& entry : entries) by_name[entry.name] = entry;
  EXPECT_EQ(by_name["images/ball.png"].data, noise);
  EXPECT_EQ(by_name["images/ball.png"].method, 0);
  EXPECT_EQ(by_name["text.txt"].data, std::string(10000, 'a'));
  EXPECT_EQ(by_name["text.txt"].method, 8);
  EXPECT_EQ(by_name["levels/one.lua"].data, "return {1, 2, 3}\n");

  if (have_program("unzip")) {
    // A second opinion from a standard reader, on machines that have one; without unzip the test
    // rests on read_zip alone.
    RunResult check = run_tool({"unzip", "-t", game.out("game.zip")});
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

TEST(PackArchive, SameGameGivesTheSameBytes) {
  // The same files made in another order, at other times, in another folder.
  GameDir first, second;
  first.write("z.lua", "return 'z'");
  first.write("sub/b.png", random_bytes(300));
  first.write("sub/a.wav", std::string(3000, 'w'));
  second.write("sub/a.wav", std::string(3000, 'w'));
  // Puts at least a second between the files, so their modification times differ even where times
  // are kept in whole seconds.
  sleep(1);
  second.write("sub/b.png", random_bytes(300));
  second.write("z.lua", "return 'z'");
  // The mode differs too, so an archive that recorded permissions would not match the first one.
  chmod((second.path() + "/z.lua").c_str(), 0600);
  ASSERT_EQ(pack({"archive", first.path(), "-o", first.out("a.zip")}).status, 0);
  ASSERT_EQ(pack({"archive", second.path(), "-o", second.out("b.zip")}).status, 0);
  ASSERT_EQ(pack({"archive", second.path(), "-o", second.out("c.zip")}).status, 0);
  std::string a = read_file(first.out("a.zip"));
  // Without this, outputs that are all empty would pass as equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, read_file(second.out("b.zip")));
  EXPECT_EQ(a, read_file(second.out("c.zip")));
}

TEST(PackArchive, LeavesOutWhatIsNotTheGame) {
  GameDir game;
  // notes.txt is the one name in this list that belongs to the game and has to be packed; it shows
  // that the rules do not take too much.
  for (const char* name :
       {".git/config", ".git/objects/ab/cdef", ".gitignore", "sub/.svn/entries", ".hg/store", "main.lua~",
        "sub/.main.lua.swp", ".main.lua.swo", "#main.lua#", "sub/.DS_Store", "dist/old.zip", "notes.txt"})
    game.write(name, "x");
  game.link("user@host.1234", ".#main.lua");  // an editor's lock: a link that leads nowhere
  game.write("sub/keep.lua", "return 1");
  game.write("dist.lua", "return 2");         // only the folder dist/ at the top is left out
  game.write("sub/dist/keep.txt", "kept");
  // An earlier output under another name, and the output itself, both inside
  // the game.
  ASSERT_EQ(pack({"archive", game.path(), "-o", game.path() + "/build.zip"}).status, 0);
  // Under the new name nothing marks the file as an archive, and it is not the output of the runs
  // below, so it has to be recognised by something other than its name.
  ASSERT_EQ(rename((game.path() + "/build.zip").c_str(), (game.path() + "/renamed.bin").c_str()), 0);
  // A packed executable in a subfolder has to be left out in the same way.
  ASSERT_EQ(pack({"exe", game.path(), "-o", game.path() + "/sub/game-exe"}).status, 0);
  RunResult r = pack({"archive", game.path(), "-o", game.path() + "/build.zip"});
  ASSERT_EQ(r.status, 0) << r.output;
  r = pack({"archive", game.path(), "-o", game.path() + "/build.zip"});  // now with the output there
  ASSERT_EQ(r.status, 0) << r.output;

  std::vector<ZipEntry> entries;
  ASSERT_TRUE(read_zip(read_file(game.path() + "/build.zip"), &entries));
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"config.lua", "dist.lua", "main.lua", "notes.txt",
                                                         "sub/dist/keep.txt", "sub/keep.lua"}));
}

TEST(PackArchive, SyntaxErrorsAreReportedAndNothingIsWritten) {
  GameDir game;
  std::string out = game.out("game.zip");
  ASSERT_EQ(pack({"archive", game.path(), "-o", out}).status, 0);
  // A good archive is made first, so that the failing run has an earlier output it could spoil.
  std::string before = read_file(out);

  game.write("main.lua", "local x = 1\nx = = 2\n");
  // Lua shortens long chunk names in its own messages, so finding the whole path in the report
  // shows that it does not depend on them.
  std::string long_name = "a/very/long/path/of/folders/that/lua/would/cut/short/in/its/messages/level.lua";
  game.write(long_name, "\n\nlocal = 3\n");
  game.write("fine.lua", "return 1");
  RunResult r = pack({"archive", game.path(), "-o", out});
  EXPECT_EQ(r.status, 1) << r.output;
  // The line breaks around the text make sure that it is a line by itself, with the path relative
  // to the game and nothing before it.
  EXPECT_NE(r.output.find("\nmain.lua:2: unexpected symbol near '='\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n" + long_name + ":3: '<name>' expected near '='\n"), std::string::npos) << r.output;
  EXPECT_EQ(count_of(r.output, "fine.lua"), 0) << r.output;
  // Both bad scripts are counted, so checking goes on after the first error. The script without
  // errors is not mentioned.
  EXPECT_NE(r.output.find("2 problems; nothing written"), std::string::npos) << r.output;
  // The earlier output is as it was, and no temporary is left beside it.
  EXPECT_EQ(read_file(out), before);
  // The -a option matters, since a temporary file whose name starts with a dot would otherwise not
  // be listed.
  RunResult listing = run_tool({"ls", "-a", game.dir.path()});
  EXPECT_EQ(count_of(listing.output, "partial"), 0) << listing.output;

  std::string other = game.out("other.zip");
  // exe makes the same checks, and here no output existed before, so none may exist afterwards.
  EXPECT_EQ(pack({"exe", game.path(), "-o", other}).status, 1);
  EXPECT_FALSE(exists(other));
}

// One way to spoil the good game, with a piece of the message that kelvane-pack has to print for
// it; what only labels the case in a failure.
struct RefusedGame {
  const char* what;
  std::map<std::string, std::string> files;  // written over the good game; "" removes a file
  const char* message;
};

TEST(PackArchive, RefusesGamesThatCannotRun) {
  // Each row changes as little as it can, so its message has a single cause. The start script is
  // named without its ending: 'start' stands for start.lua. The config that loops forever must be
  // stopped by kelvane-pack itself, or this test would hang.
  const RefusedGame cases[] = {
      {"no config", {{"config.lua", ""}}, "config.lua: missing"},
      {"no short name", {{"config.lua", "zo.config.design_width = 100\n"}},
       "config.lua: zo.config.short_name not set.  Please set it in config.lua."},
      {"short name not a string", {{"config.lua", "zo.config.short_name = 12\n"}},
       "config.lua: zo.config.short_name not set."},
      {"empty short name", {{"config.lua", "zo.config.short_name = ''\n"}},
       "config.lua: zo.config.short_name not set."},
      {"no main", {{"main.lua", ""}}, "main.lua: missing (the start script)"},
      {"start script missing",
       {{"config.lua", "zo.config.short_name = 'x'\nzo.config.start_script = 'start'\n"}},
       "start.lua: missing (the start script)"},
      {"config fails", {{"config.lua", "zo.config.short_name = 'x'\nlocal t = nil\nprint(t.field)\n"}},
       "config.lua:3: attempt to index local 't'"},
      {"config never ends", {{"config.lua", "zo.config.short_name = 'x'\nwhile true do end\n"}},
       "config.lua: still running after"},
      {"name not UTF-8", {{"bad\xff.png", "x"}}, "bad\xff.png: the name is not UTF-8"},
      {"control character in a name", {{"a\tb.png", "x"}}, "a\tb.png: a control character in the name"},
  };
  for (const RefusedGame& c : cases) {
    SCOPED_TRACE(c.what);
    // A new game for each row, so one row's damage does not carry over to the next.
    GameDir game;
    for (const auto& file : c.files) {
      if (file.second.empty())
        unlink((game.path() + "/" + file.first).c_str());
      else
        game.write(file.first, file.second);
    }
    std::string out = game.out("game.zip");
    RunResult r = pack({"archive", game.path(), "-o", out});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // The output did not exist before, so a refused game must not leave even a partial one.
    EXPECT_FALSE(exists(out));
  }
}

TEST(PackArchive, ConfigMayCallTheEngineAndChooseTheStartScript) {
  GameDir game;
  // This config calls engine functions and not just assignments, so the check has to run it with
  // those functions there.
  game.write("config.lua",
             "zo.config.short_name = 'x'\nzo.config.start_script = 'start'\n"
             "zo.SetDesignScreenSize(100, 200)\nlog('configured')\n");
  game.write("start.lua", "return 1");
  // With main.lua gone, success shows that the script named in the config is the one looked for.
  unlink((game.path() + "/main.lua").c_str());
  RunResult r = pack({"archive", game.path(), "-o", game.out("game.zip")});
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(PackArchive, SymbolicLinksAreFollowedToFilesInsideTheGameOnly) {
  TempDir outside;
  outside.write("secret.txt", "not the game's");
  {
    GameDir game;
    game.write("real/tiles.png", "tiles");
    game.link("real/tiles.png", "tiles.png");
    RunResult r = pack({"archive", game.path(), "-o", game.out("game.zip")});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(read_zip(read_file(game.out("game.zip")), &entries));
    ASSERT_EQ(names_of(entries),
              (std::vector<std::string>{"config.lua", "main.lua", "real/tiles.png", "tiles.png"}));
    // The link is packed under its own name as an ordinary file with its target's contents. Index
    // 3 is valid because the names were asserted just above.
    EXPECT_EQ(entries[3].data, "tiles");
  }
  // The relative target climbs from the game to its temporary folder and then one more level,
  // where the other temporary folder is expected. GAME2 is a marker, since the real path is known
  // only once the loop has made a game.
  const struct {
    const char* what;
    std::string target;
    const char* message;
  } refused[] = {
      {"out of the game", outside.path() + "/secret.txt", "leak.txt: a symbolic link that leads out of the game folder"},
      {"out by a relative path", "../../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.txt",
       "leak.txt: a symbolic link that leads out of the game folder"},
      {"to a folder whose name starts like the game's", "GAME2/secret.txt",
       "leak.txt: a symbolic link that leads out of the game folder"},
      {"to a folder", ".", "leak.txt: a symbolic link to a folder"},
      {"nowhere", "missing.png", "leak.txt: a symbolic link that leads nowhere"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    GameDir game;
    // Written for every case though only one links to it: a folder whose path begins with the
    // game's own path, which a plain comparison of prefixes would take for the inside of the game.
    game.dir.write("game2/secret.txt", "beside the game");
    std::string target = c.target;
    // For a game at /t/game, GAME2/secret.txt becomes /t/game2/secret.txt: the marker's five
    // characters give way to the path with a 2 behind it.
    if (target.compare(0, 5, "GAME2") == 0) target = game.path() + "2" + target.substr(5);
    game.link(target, "leak.txt");
    RunResult r = pack({"archive", game.path(), "-o", game.out("game.zip")});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(exists(game.out("game.zip")));
  }
}

// ---- exe ----

TEST(PackExe, IsTheEngineWithAZipAtItsEnd) {
  GameDir game;
  game.write("data/level.json", std::string(4000, '{'));
  std::string out = game.out("fused");
  RunResult r = pack({"exe", game.path(), "-o", out});  // the engine beside kelvane-pack
  ASSERT_EQ(r.status, 0) << r.output;
  std::string engine = read_file(kEngine), fused = read_file(out);
  // Has to hold before the comparison below means anything: something must follow the engine's
  // bytes, which stay unchanged at the front.
  ASSERT_GT(fused.size(), engine.size());
  EXPECT_EQ(fused.compare(0, engine.size(), engine), 0);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Offsets count from the start of the whole file: the reader follows them
  // as they are, as standard readers do.
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(read_zip(fused, &entries));
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"config.lua", "data/level.json", "main.lua"}));
  if (have_program("unzip")) {
    RunResult check = run_tool({"unzip", "-t", out});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(count_of(check.output, "warning"), 0) << check.output;  // no "extra bytes at beginning"
  }
}

// What the tool makes runs: its archive with the engine, its executable by
// itself, with the engine's options.
TEST(PackExe, ArchiveAndExecutableRunTheGame) {
  GameDir game;
  game.write("lib/greeting.lua", "return 'packed and running'\n");
  // Uses both ways into the archive: require loads a script from a folder, and zo.ReadFile reads a
  // data file. The log line has to show the result of each.
  game.write("main.lua", "log(require('lib.greeting') .. ' ' .. zo.ReadFile('data/n.txt')) zo.Quit()\n");
  game.write("data/n.txt", "42");
  ASSERT_EQ(pack({"archive", game.path(), "-o", game.out("game.zip")}).status, 0);
  ASSERT_EQ(pack({"exe", game.path(), "--engine", kHeadless, "-o", game.out("fused")}).status, 0);
  RunOptions options;
  // Keeps what the engine may write under the home folder inside the test's own temporary folder.
  options.env["HOME"] = game.out("");
  // Selects OpenAL Soft's null output, so the run needs no sound device.
  options.env["ALSOFT_DRIVERS"] = "null";
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kHeadless, "--frames", "3", game.out("game.zip")},
        std::vector<std::string>{game.out("fused"), "--frames", "3"}}) {
    RunResult r = run_process(argv, options);
    EXPECT_EQ(r.status, 0) << argv[0] << "\n" << r.output;
    EXPECT_NE(r.output.find("main.lua:1: packed and running 42"), std::string::npos) << argv[0] << "\n" << r.output;
  }
}

TEST(PackExe, RefusesAnEngineThatIsNotOne) {
  GameDir game;
  // Lands beside the game folder, so it is not packed as part of the game.
  game.write("../not-an-engine", "#!/bin/sh\n");
  std::string fused = game.out("fused");
  // A good executable is made first because the second case hands it back as the engine: it is
  // executable, but it already has a game at its end.
  ASSERT_EQ(pack({"exe", game.path(), "-o", fused}).status, 0);
  const struct {
    std::string engine;
    const char* message;
  } cases[] = {
      {game.out("not-an-engine"), "not an executable"},
      {fused, "already holds a game"},
      {game.out("missing"), "cannot read the engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    RunResult r = pack({"exe", game.path(), "-o", game.out("out"), "--engine", c.engine});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(exists(game.out("out")));
  }
}

// ---- bundle ----

TEST(PackBundle, HoldsTheGameItsLibrariesAndADesktopEntry) {
  GameDir game;
  // The short name becomes the top folder, the executable and the names of the desktop entry and
  // icon, while the title appears only as the entry's Name.
  game.write("config.lua", "zo.config.short_name = 'ballgame'\nzo.config.title = 'Ball Game'\n");
  game.write("icon.png", "icon bytes");
  std::string out = game.out("ballgame.tar.gz");
  RunResult r = pack({"bundle", game.path(), "-o", out});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("kelvane-pack: copying "), std::string::npos) << r.output;

  // Deterministic: the same bytes again, a gzip header without a time.
  std::string bytes = read_file(out);
  ASSERT_EQ(pack({"bundle", game.path(), "-o", game.out("again.tar.gz")}).status, 0);
  EXPECT_EQ(bytes, read_file(game.out("again.tar.gz")));
  // A gzip header is ten bytes long, and bytes 4 to 7 are its time. Checking the length first
  // keeps the substr below inside the string.
  ASSERT_GT(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));

  RunOptions utc;
  // tar prints times in the local zone, so without this the fixed date would show as another hour,
  // or as 1979, in some places.
  utc.env["TZ"] = "UTC";
  RunResult listing = run_tool({"tar", "--numeric-owner", "-tvzf", out}, utc);
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Each listed file is one line, so as many matches as line breaks means that every entry has
  // owner and group 0. The next check does the same for the time.
  EXPECT_EQ(count_of(listing.output, " 0/0 "), count_of(listing.output, "\n")) << listing.output;
  EXPECT_EQ(count_of(listing.output, " 1980-01-01 00:00 "), count_of(listing.output, "\n")) << listing.output;

  TempDir unpacked;
  RunResult untar = run_tool({"tar", "-xzf", out, "-C", unpacked.path()});
  ASSERT_EQ(untar.status, 0) << untar.output;
  std::string top = unpacked.path() + "/ballgame";
  std::string exe = top + "/ballgame";
  struct stat st;
  ASSERT_EQ(stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(read_zip(read_file(exe), &entries));
  // The icon stays in the game's own archive as well as being copied out beside the executable.
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"config.lua", "icon.png", "main.lua"}));

  RunResult dynamic = run_tool({"readelf", "-d", exe});
  // The loader replaces $ORIGIN with the folder of the executable, so the unpacked bundle finds
  // its libraries wherever it is put.
  EXPECT_NE(dynamic.output.find("(RUNPATH)            Library runpath: [$ORIGIN/lib]"), std::string::npos)
      << dynamic.output;

  RunResult libs = run_tool({"ls", top + "/lib"});
  for (const char* wanted : {"libglfw.so", "libopenal.so", "libbox2d.so", "libpng16.so", "libcurl.so"})
    EXPECT_NE(libs.output.find(wanted), std::string::npos) << wanted << " in\n" << libs.output;
  // Either Lua library will do, since which one is there depends on what the engine was linked
  // with.
  EXPECT_TRUE(libs.output.find("libluajit") != std::string::npos || libs.output.find("liblua5.1") != std::string::npos)
      << libs.output;
  // These have to come from the player's system, so finding one of them in lib/ is a failure.
  for (const char* system : {"libc.so", "libm.so", "ld-linux", "libGL.so", "libGLX", "libX11", "libxcb",
                             "libasound", "libstdc++", "libgcc_s"})
    EXPECT_EQ(libs.output.find(system), std::string::npos) << system << " in\n" << libs.output;

  // The loader finds every bundled library in lib/, those the libraries ask
  // for themselves too.
  RunResult ldd = run_tool({"ldd", exe});
  // An executable's RUNPATH serves only the libraries it names itself. A library needed by another
  // library has to be found some other way, which is why each name in lib/ is looked up in the
  // output of ldd.
  ASSERT_EQ(ldd.status, 0) << ldd.output;
  std::istringstream names(libs.output);
  std::string name;
  while (std::getline(names, name))
    EXPECT_NE(ldd.output.find(name + " => " + top + "/lib/" + name), std::string::npos) << name << "\n" << ldd.output;

  EXPECT_EQ(read_file(top + "/ballgame.desktop"),
            "[Desktop Entry]\nType=Application\nName=Ball Game\nExec=ballgame\nIcon=ballgame\nTerminal=false\n"
            "Categories=Game;\n");
  EXPECT_EQ(read_file(top + "/ballgame.png"), "icon bytes");
  std::string readme = read_file(top + "/README.txt");
  EXPECT_NE(readme.find("./ballgame/ballgame"), std::string::npos) << readme;
  EXPECT_NE(readme.find("OpenGL 2.1"), std::string::npos) << readme;
  EXPECT_NE(readme.find("X11"), std::string::npos) << readme;

  // An earlier bundle inside the game is not packed into the next one.
  ASSERT_EQ(rename(out.c_str(), (game.path() + "/old.tgz").c_str()), 0);
  ASSERT_EQ(pack({"archive", game.path(), "-o", game.out("game.zip")}).status, 0);
  ASSERT_TRUE(read_zip(read_file(game.out("game.zip")), &entries));
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"config.lua", "icon.png", "main.lua"}));
}

TEST(PackBundle, NeedsAShortNameThatCanNameAFolder) {
  GameDir game;
  // As the top folder of the bundle this name would lead out of the place where it is unpacked.
  game.write("config.lua", "zo.config.short_name = '../up'\n");
  RunResult r = pack({"bundle", game.path(), "-o", game.out("b.tar.gz")});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("cannot name the bundle's folder"), std::string::npos) << r.output;
  EXPECT_FALSE(exists(game.out("b.tar.gz")));
}

// ---- usage ----

// ---- web ----

// A stand-in for the web engine's folder: kelvane-pack copies it as it is.
struct WebEngine {
  TempDir dir;
  WebEngine() {
    dir.write("kelvane.js", "// engine\n");
    // The length is given because the text starts with a NUL byte; without it the string would be
    // empty.
    dir.write("kelvane.wasm", std::string("\0asm", 4) + random_bytes(100));
  }
};

TEST(PackWeb, SiteHoldsThePageTheEngineAndTheGamesFiles) {
  GameDir game;
  WebEngine engine;
  // The title has every character that HTML needs escaped, so the page checks below cover <, >, &
  // and the double quote.
  game.write("config.lua", "zo.config.short_name = 'packed'\nzo.config.title = 'A <b> & \"c\"'\n"
                           "zo.config.design_width = 480\nzo.config.design_height = 320\n");
  game.write("images/ball.png", random_bytes(700));
  // This name would end a JavaScript string at its quote and the page's script element at its
  // </script>, if it were written into the page as it is.
  game.write("we\"ird</script>.txt", "x");
  RunResult r = pack({"web", game.path(), "-o", game.out("site"), "--engine", engine.dir.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read_file(game.out("site/kelvane.js")), read_file(engine.dir.path() + "/kelvane.js"));
  EXPECT_EQ(read_file(game.out("site/kelvane.wasm")), read_file(engine.dir.path() + "/kelvane.wasm"));

  // game.data is the files one after another, in the order the page lists
  // them with where each starts and ends.
  const std::string page = read_file(game.out("site/index.html"));
  const std::string data = read_file(game.out("site/game.data"));
  const char* names[] = {"config.lua", "images/ball.png", "main.lua", "we\"ird</script>.txt"};
  const char* listed[] = {"\"config.lua\"", "\"images/ball.png\"", "\"main.lua\"", "\"we\\\"ird<\\u002fscript>.txt\""};
  // Where the next file starts in game.data. If config.lua has n bytes, its entry is 0 to n, and
  // the 700-byte image after it is n to n + 700: the end is one past the last byte.
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string bytes = read_file(game.path() + "/" + names[i]);
    const std::string entry =
        "[" + std::string(listed[i]) + ", " + std::to_string(at) + ", " + std::to_string(at + bytes.size()) + "]";
    EXPECT_NE(page.find(entry), std::string::npos) << entry << "\n" << page;
    EXPECT_EQ(data.substr(at, bytes.size()), bytes) << names[i];
    at += bytes.size();
  }
  // Then the engine's default font, where the engine looks for it.
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The font depends on the machine. Where it is installed it must be everything after the game's
  // files, and where it is not, the data must end with the last of them.
  if (exists(font)) {
    EXPECT_EQ(data.substr(at), read_file(font));
    EXPECT_NE(page.find("[\"" + font + "\", " + std::to_string(at) + ", "), std::string::npos);
  } else {
    EXPECT_EQ(data.size(), at);
  }
  EXPECT_NE(page.find("<title>A &lt;b&gt; &amp; &quot;c&quot;</title>"), std::string::npos);
  EXPECT_NE(page.find("width=\"480\" height=\"320\""), std::string::npos);
  EXPECT_EQ(page.find("</script>.txt"), std::string::npos);

  // The game's archive gives the same site; a second run replaces it.
  ASSERT_EQ(pack({"archive", game.path(), "-o", game.out("game.zip")}).status, 0);
  // The same site folder is used again, so this covers both reading a zip as the game and writing
  // over an existing site.
  r = pack({"web", game.out("game.zip"), "-o", game.out("site"), "--engine", engine.dir.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read_file(game.out("site/index.html")), page);
  EXPECT_EQ(read_file(game.out("site/game.data")), data);
}

TEST(PackWeb, RefusesWhatItCannotPack) {
  GameDir game;
  WebEngine engine;
  TempDir other;
  other.write("not.zip", "no archive");
  other.write("file", "x");
  const struct {
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {{"web", other.path() + "/not.zip", "-o", game.out("site"), "--engine", engine.dir.path()}, "damaged or no zip"},
      {{"web", game.path(), "-o", other.path() + "/file", "--engine", engine.dir.path()}, "cannot make the site"},
  };
  for (const auto& c : cases) {
    RunResult r = pack(c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
  // Looked at once after both cases: the first was told to write there and must have left nothing,
  // and the second was pointed elsewhere.
  EXPECT_FALSE(exists(game.out("site")));
}

TEST(PackUsage, StatusesAndTexts) {
  GameDir game;
  // Status 0 is for help and version, 2 for a command line that makes no sense, and 1 for a
  // sensible one whose work cannot be done, such as a missing game folder or engine. A new option
  // needs a row for its misuse here.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* output;
  } cases[] = {
      {{"--help"}, 0, "usage: kelvane-pack archive GAME -o FILE"},
      {{"archive", "--help"}, 0, "usage: kelvane-pack"},
      {{"--version"}, 0, "kelvane-pack "},
      {{}, 2, "no mode given"},
      {{"zip", game.path(), "-o", game.out("x")}, 2, "unknown mode 'zip'"},
      {{"archive", game.path()}, 2, "no output file given"},
      {{"archive", "-o", game.out("x")}, 2, "no game folder given"},
      {{"archive", game.path(), "-o"}, 2, "-o needs a value"},
      {{"archive", game.path(), "-o", game.out("x"), "--fast"}, 2, "unknown option --fast"},
      {{"archive", game.path(), game.path(), "-o", game.out("x")}, 2, "more than one game folder"},
      {{"archive", game.path(), "-o", game.out("x"), "--engine", kEngine}, 2, "--engine is for exe, bundle and web"},
      {{"archive", game.out("nothing"), "-o", game.out("x")}, 1, "not a game folder"},
      {{"archive", game.path(), "-o", game.out("no/such/folder/x.zip")}, 1, "No such file or directory"},
      {{"archive", game.path(), "-o", game.out("x"), "--serve"}, 2, "--serve and --port are for web only"},
      {{"web", game.path(), "-o", game.out("site"), "--port", "0"}, 2, "bad port 0"},
      {{"web", game.path(), "-o", game.out("site"), "--engine", game.out("none")}, 1, "no web engine in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult r = pack(c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
  RunResult version = pack({"--version"});
  // Compared whole, where the table looks only for a piece of the text, so nothing else may be
  // printed with the version.
  EXPECT_EQ(version.output, std::string("kelvane-pack ") + KELVANE_PACK_VERSION + "\n");
}

}  // namespace
