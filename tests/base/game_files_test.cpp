// Games read from a folder, a zip archive (at its root or in its one top
// folder) and an executable with the archive appended: every loader reads
// the same bytes from each, and damaged or hostile archives are refused with
// one message naming them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/game.h"
#include "support/png_file.h"
#include "support/wav_file.h"
#include "support/zip_file.h"

namespace {

// Loads one file of every kind, through each way in, and logs what it got.
const char* const kMain =
    "local util = require('lib.util')\n"
    "local pkg = require('pkg')\n"
    "log('require ' .. util.name .. ' ' .. pkg.name .. ' ' .. debug.getinfo(util.f, 'S').source)\n"
    "log('import ' .. import('lib/imported'))\n"
    "local blob = zo.ReadFile('data/blob.bin')\n"
    "local sum = 0 for i = 1, #blob do sum = (sum * 31 + blob:byte(i)) % 1000003 end\n"
    "log('read ' .. #blob .. ' ' .. sum)\n"
    "log('list ' .. table.concat(zo.ListFiles(), ',') .. ' / ' .. table.concat(zo.ListFiles('data'), ','))\n"
    "log('missing ' .. tostring(zo.ReadFile('nope.txt') == nil) .. ' ' .. tostring(zo.ListFiles('nope') == nil))\n"
    "local images = zo.LoadImages({'pic'})\n"
    "log('image ' .. images.pic.right - images.pic.left .. ' ' .. images.pic.top - images.pic.bottom)\n"
    "local font = zo.LoadFont('font.ttf', 20, 'AB')\n"
    "log('font ' .. font.em.width .. ' ' .. font.ascent)\n"
    "local sounds = zo.LoadSamples({'beep'})\n"
    "log('sound ' .. sounds.beep:Length())\n"
    "log('model ' .. type(zo.LoadModels({'tri'}).tri))\n"
    "zo.Quit()\n";

// Each byte depends on its position, so lost or misplaced bytes change the sum kMain logs: byte 0
// is 0, byte 1 is 7919 >> 3 = 989, kept as 0xDD. The largest product, about 2.38e9, still fits in
// 32 unsigned bits.
std::string blob() {
  std::string b;
  for (unsigned i = 0; i < 300000; ++i) b += static_cast<char>((i * 7919u) >> 3);
  return b;
}

// The whole game but for pic.png, which the first test adds. Names are folder plus a relative
// path, so folder is empty or ends in a slash. The order matters: the hostile archive below
// replaces main.lua by its index, 1. The font is read from the system and has to be at that path.
std::vector<ZipEntry> game_entries(const std::string& folder) {
  const std::string beep = wav_bytes(1, 16, 22050, sine_pcm16(0.1, 440, 0.5, 22050));
  return {
      {folder + "config.lua", "zo.config.short_name = 'archive_test'\n"},
      {folder + "main.lua", kMain},
      {folder + "lib/util.lua", "return {name = 'util', f = function() end}\n"},
      {folder + "lib/imported.lua", "return 'imported'\n"},
      {folder + "pkg/init.lua", "return {name = 'pkg'}\n"},
      {folder + "data/blob.bin", blob()},
      {folder + "data/empty.txt", "", false},
      {folder + "font.ttf", read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")},
      {folder + "beep.wav", beep, false},
      {folder + "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
  };
}

RunResult run_game(const Game& game, const std::vector<std::string>& argv) {
  RunOptions options = game.options();
  // OpenAL Soft's null driver lets the sound sample load on machines without sound hardware.
  options.env["ALSOFT_DRIVERS"] = "null";
  return run_process(argv, options);
}

// The game's log with the place it was read from taken out.
std::string without(std::string text, const std::string& place) {
  // Searches from the start after each erase until no match is left. place must not be empty: an
  // empty string is found at 0 every time and erasing it removes nothing, so the loop would not
  // end.
  for (size_t at; (at = text.find(place)) != std::string::npos;) text.erase(at, place.size());
  return text;
}

// The folder's run is the reference: its log, with its path taken out, must equal that of each
// archive and of the fused executable.
TEST(GameFiles, EveryLoaderReadsTheSameFromAFolderAnArchiveAndAFusedExecutable) {
  Game game;
  for (const ZipEntry& e : game_entries("game/")) game.write(e.name, e.data);
  std::vector<uint32_t> pixels(16 * 8, 0xff00ff00);
  ASSERT_TRUE(write_png(game.file("game/pic.png"), 16, 8, pixels));
  // Read back from the folder, so that the archives carry the very bytes the folder game loads.
  const std::string pic = read_file(game.file("game/pic.png"));
  auto entries = [&](const std::string& folder) {
    std::vector<ZipEntry> e = game_entries(folder);
    e.push_back({folder + "pic.png", pic});
    return e;
  };
  game.write("root.zip", zip_bytes(entries("")));
  game.write("folder.zip", zip_bytes(entries("mygame/")));
  // Users name their archives as they like.
  game.write("any name", zip_bytes(entries("")));
  // zip_bytes is given only the entries, so offsets in the archive cannot count the executable in
  // front, and the reader has to allow for that shift.
  game.write("fused", read_file(kHeadless) + zip_bytes(entries("")));
  chmod(game.file("fused").c_str(), 0755);

  RunResult folder = run_game(game, {kHeadless, game.path()});
  ASSERT_EQ(folder.status, 0) << folder.output;
  const std::string expected = without(folder.output, game.path() + "/");
  // Equal logs alone would also pass if each run failed alike, so these pieces pin down what the
  // folder run must have read.
  for (const char* line : {"require util pkg @lib/util.lua", "import imported", "list beep.wav,config.lua,data,font.ttf",
                           "/ blob.bin,empty.txt", "missing true true", "image ", "font ", "sound ",
                           "model userdata"})
    EXPECT_NE(expected.find(line), std::string::npos) << line << " in\n" << expected;
  EXPECT_NE(expected.find("read 300000 "), std::string::npos) << expected;

  for (const char* archive : {"root.zip", "folder.zip", "any name"}) {
    RunResult r = run_game(game, {kHeadless, game.file(archive)});
    ASSERT_EQ(r.status, 0) << archive << "\n" << r.output;
    // Only the archive's path and a slash are removed, so mygame/ in a logged path of folder.zip
    // would fail here.
    EXPECT_EQ(without(r.output, game.file(archive) + "/"), expected) << archive;
  }
  // The fused executable runs its game with its options as ever.
  RunResult fused = run_game(game, {game.file("fused"), "--frames", "3"});
  ASSERT_EQ(fused.status, 0) << fused.output;
  EXPECT_EQ(without(fused.output, game.file("fused") + "/"), expected);
}

TEST(GameFiles, DamagedAndHostileArchivesAreRefusedWithOneMessage) {
  Game game;
  const std::string good = zip_bytes(game_entries(""));
  std::vector<ZipEntry> many{{"config.lua", "zo.config.short_name = 'many'\n"}};
  for (int i = 0; i < 20001; ++i) many.push_back({"d/" + std::to_string(i), "", false});
  std::string damaged_directory = good;
  // PK 01 02 starts a record of the zip's central directory, which follows the file data, so this
  // hits the last such record. Four bytes replace four, so sizes and offsets stay as they were.
  damaged_directory.replace(damaged_directory.rfind(std::string("PK\x01\x02", 4)), 4, "XXXX");
  // Cutting the file in half loses the directory at its end. With two top folders there is no
  // single one to take as the game's root, so neither config.lua counts.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated.zip", good.substr(0, good.size() / 2), "is damaged or no zip archive"},
      {"empty.zip", "", "is damaged or no zip archive"},
      {"damaged-directory.zip", damaged_directory, "is damaged or no zip archive"},
      {"no-config.zip", zip_bytes({{"main.lua", "log('x')"}}), "holds no config.lua"},
      {"two-folders.zip", zip_bytes({{"a/config.lua", ""}, {"b/config.lua", ""}}), "holds no config.lua"},
      {"duplicates.zip", zip_bytes({{"config.lua", ""}, {"main.lua", "a"}, {"main.lua", "b"}}),
       "is damaged or no zip archive"},
      {"many.zip", zip_bytes(many), "holds 20002 entries; at most 20000 are supported"},
  };
  for (const auto& c : cases) {
    game.write(c.name, c.bytes);
    RunResult r = run_game(game, {kHeadless, "--frames", "1", game.file(c.name)});
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(game.file(c.name)), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    // zoAbortImpl also exits with 1, so the status cannot tell a refusal from an abort; the word
    // it logs can.
    EXPECT_EQ(r.output.find("ABORTING"), std::string::npos) << c.name << "\n" << r.output;
  }

  // Entries that lie about their size, that climb out with "..", and that
  // inflate to far more than an image may be: each read fails or is refused
  // as from a folder, by the loader that asked.
  std::vector<ZipEntry> hostile = game_entries("");
  hostile[1].data =
      "log('lying ' .. tostring(zo.ReadFile('data/lying.txt')))\n"
      "log('escape ' .. tostring(pcall(zo.ReadFile, '../escape.txt')))\n"
      "log('bomb ' .. tostring(zo.LoadImages({'bomb'}).bomb))\n"
      "zo.Quit()\n";
  // Holds 5 bytes but claims 1 << 31 = 2147483648.
  hostile.push_back({"data/lying.txt", "short", true, 1LL << 31});
  hostile.push_back({"../escape.txt", "outside"});
  hostile.push_back({"bomb.png", std::string(64 << 20, '\0')});
  game.write("hostile.zip", zip_bytes(hostile));
  RunResult r = run_game(game, {kHeadless, "--frames", "1", game.file("hostile.zip")});
  // Status 0 shows that the script got past all three reads and went on to zo.Quit(). The false
  // size gives nil, while the path with ".." raises an error, hence pcall's false.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("lying nil"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("escape false"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(game.file("hostile.zip") + "/bomb.png has an invalid PNG signature"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("bomb nil"), std::string::npos) << r.output;

  // An executable whose appended archive was damaged says so.
  std::string fused = read_file(kHeadless) + good;
  // Changes 200 bytes, from 300 to 101 before the end. The last 100 stay, among them the end
  // record that leads a zip reader to the directory, so the archive is still noticed but its
  // directory is broken.
  for (size_t i = fused.size() - 300; i < fused.size() - 100; ++i) fused[i] = static_cast<char>(fused[i] ^ 0x33);
  game.write("fused", fused);
  chmod(game.file("fused").c_str(), 0755);
  r = run_game(game, {game.file("fused"), "--frames", "1"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Unable to read the game archive " + game.file("fused")), std::string::npos) << r.output;
}

}  // namespace
