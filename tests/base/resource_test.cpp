/*
 * Checks how the engine joins resource paths, reads and lists files, logs, aborts and finds the
 * directory for saved state, using real files in temporary directories. The resource prefix,
 * zo_app_short_name, HOME and the directory once made belong to the whole process. So the tests
 * that abort or make that directory do so in a child process, where such changes end with the
 * child.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "base/resource.h"
#include "base/util.h"
#include "support/test_support.h"

namespace {

using testing::ExitedWithCode;

// A slash is added only after a prefix that is not empty and does not already end in one. ".." is
// kept as written, not resolved.
TEST(ResourcePath, JoinsPrefixNameAndSuffix) {
  struct Case {
    const char* prefix;
    const char* name;
    const char* suffix;
    const char* path;
  };
  const Case cases[] = {
      {"data", "levels/one", ".lua", "data/levels/one.lua"},
      {"data/", "levels/one", ".lua", "data/levels/one.lua"},
      {"/abs/dir", "x", "", "/abs/dir/x"},
      {"data", "../up", ".lua", "data/../up.lua"},
      {"", "main", ".lua", "main.lua"},
  };
  for (const Case& c : cases) {
    zoSetResourcePrefix(c.prefix);
    EXPECT_EQ(zoResourcePath(c.name, c.suffix), c.path);
  }
  // The prefix outlasts the test, and the last case left it empty.
  zoSetResourcePrefix("data");
}

TEST(ResourceRead, WholeFilesAtBufferBoundaries) {
  TempDir dir;
  // The reader starts with 1024 bytes and doubles while reads fill at least
  // half of the free part: sizes around those edges must come back whole.
  for (int size : {0, 1, 511, 512, 513, 1023, 1024, 1025, 1535, 1536, 2047, 2048, 2049, 3072, 100000}) {
    std::string contents(size, '\0');
    // Neighbouring blocks differ, so a block copied to the wrong place shows: byte 0 is 'a', while
    // byte 1024 is 'a' + 7168 % 26 = 's'.
    for (int i = 0; i < size; ++i) contents[i] = static_cast<char>('a' + (i * 7) % 26);
    std::string path = dir.write("f" + std::to_string(size), contents);
    int got = -1;
    char* text = zoReadTextResource(path.c_str(), &got);
    ASSERT_NE(text, nullptr) << size;
    EXPECT_EQ(got, size);
    EXPECT_EQ(std::string(text, got), contents) << size;
    // The terminator lies beyond the counted bytes, so even an empty file gives a buffer of at
    // least one byte, which the caller frees.
    EXPECT_EQ(text[got], '\0') << size;
    free(text);

    ZOResource* r = zoOpenResource(path.c_str());
    ASSERT_NE(r, nullptr);
    char* all = zoReadResourceAll(r, &got);
    EXPECT_EQ(std::string(all, got), contents);
    free(all);
    zoCloseResource(r);
  }
  int size = 7;
  // A missing file gives null, which keeps it apart from the empty file above.
  EXPECT_EQ(zoReadTextResource((dir.path() + "/missing").c_str(), &size), nullptr);
  EXPECT_EQ(zoOpenResource((dir.path() + "/missing").c_str()), nullptr);
  // A directory opens but cannot be read.
  EXPECT_EQ(zoReadTextResource(dir.path().c_str(), &size), nullptr);
}

TEST(ResourceRead, ReadReportsEndOfFile) {
  TempDir dir;
  std::string path = dir.write("f", "hello");
  ZOResource* r = zoOpenResource(path.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->path, path);
  char buf[16];
  EXPECT_EQ(zoReadResource(r, buf, 3), 3);
  // Only 2 of the 5 bytes are left, so a short count is no error; 0 marks the end.
  EXPECT_EQ(zoReadResource(r, buf, 16), 2);
  EXPECT_EQ(zoReadResource(r, buf, 16), 0);
  zoCloseResource(r);
  EXPECT_TRUE(zoResourceExists(path.c_str()));
  EXPECT_TRUE(zoFileExists(dir.path().c_str()));
  EXPECT_FALSE(zoFileExists((dir.path() + "/nope").c_str()));
}

TEST(Glob, MatchesInPatternOrderSortedWithin) {
  TempDir dir;
  for (const char* f : {"b.lua", "a.lua", "c.png", "a.png"}) dir.write(f, "");
  std::string lua = dir.path() + "/*.lua", png = dir.path() + "/*.png", none = dir.path() + "/*.ogg";
  const char* patterns[] = {png.c_str(), none.c_str(), lua.c_str(), nullptr};
  std::string d = dir.path();
  // Each match ends in a NUL and one more ends the list, so no match at all gives a single NUL.
  // The NULs are added as characters because one inside a literal would cut the string short.
  std::string expected = d + "/a.png" + '\0' + d + "/c.png" + '\0' + d + "/a.lua" + '\0' + d + "/b.lua" + '\0' + '\0';
  EXPECT_EQ(zoGlob(patterns), expected);
  const char* nothing[] = {none.c_str(), nullptr};
  EXPECT_EQ(zoGlob(nothing), std::string(1, '\0'));
}

TEST(Log, OneLinePerCallCutAtBufferSize) {
  testing::internal::CaptureStderr();
  zoLog("value %d and %s", 42, "text");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "value 42 and text\n");

  std::string longer(150000, 'x');
  testing::internal::CaptureStderr();
  zoLog("%s", longer.c_str());
  // The first 102399 characters are kept and the newline still follows, so a cut message does not
  // run into the next.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(102399, 'x') + "\n");
}

TEST(AbortDeathTest, LogsTheMessageThenFileAndLineAndExitsWithOne) {
  EXPECT_EXIT(zoAbortImpl("zoutil", 123, "gave up on %s after %d tries", "the disk", 3), ExitedWithCode(1),
              "^gave up on the disk after 3 tries\nzoutil:123: ABORTING\n$");
}

TEST(AppDataDirDeathTest, NoShortNameIsFatal) {
  EXPECT_EXIT(
      {
        zo_app_short_name.clear();
        zoAppDataDir();
      },
      ExitedWithCode(1), "zo_app_short_name not set\nzoutil:[0-9]+: ABORTING");
}

// Nothing but saved state needs the directory, so not having one stops
// nothing: there is none, the reason is given, and a later call tries again.
TEST(AppDataDir, WithoutAHomeThereIsNoneAndLaterCallsTryAgain) {
  TempDir dir;
  std::string missing = dir.path() + "/nobody";
  std::string file = dir.write("plainfile", "");
  struct Case {
    const char* home;  // null: HOME unset
    std::string why;
  };
  // A plain file as HOME exists, so it passes the second check and fails only when the directory
  // is made in it.
  const Case cases[] = {
      {nullptr, "HOME is not set"},
      {missing.c_str(), "Home directory '" + missing + "' does not exist"},
      {file.c_str(), "Error creating directory " + file + "/.game: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // In a child each: the directory, once made, is kept for the process.
    std::string result = in_child([&] {
      zo_app_short_name = "game";
      if (c.home)
        setenv("HOME", c.home, 1);
      else
        unsetenv("HOME");
      std::string why;
      const char* none = zoAppDataDir(&why);
      if (none) return std::string("made ") + none;
      // Once there is a home, the directory is made there.
      setenv("HOME", dir.path().c_str(), 1);
      // The cases share dir, so from the second child on this finds .game already there and must
      // accept it.
      const char* made = zoAppDataDir();
      return why + " | " + (made ? made : "none");
    });
    EXPECT_EQ(result, c.why + " | " + dir.path() + "/.game");
  }
}

TEST(AppDataDirDeathTest, CreatedOnceAndKeptForTheProcess) {
  TempDir dir;
  // umask(0) returns the mask the directory was made under: with 022 the mode must be 0770 & ~022
  // = 0750. Changing the name afterwards must not move the directory. Status 3 tells a failed
  // check from an abort's 1.
  EXPECT_EXIT(
      {
        setenv("HOME", dir.path().c_str(), 1);
        zo_app_short_name = "mygame";
        std::string first = zoAppDataDir();
        struct stat st;
        bool ok = first == dir.path() + "/.mygame" && stat(first.c_str(), &st) == 0 &&
                  S_ISDIR(st.st_mode) && (st.st_mode & 0777) == (0770 & ~umask(0));
        zo_app_short_name = "other";
        ok = ok && std::string(zoAppDataDir()) == first;
        exit(ok ? 0 : 3);
      },
      ExitedWithCode(0), "");
}

}  // namespace
