// Which files the development tool pushes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "devlink/file_watch.h"
#include "support/test_support.h"

namespace {

using Names = std::vector<std::string>;

// Gives the file a time stamp of its own, so that a rewrite within the same
// clock tick still counts as a change.
void touch(const std::string& path, int seconds) {
  timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(FileWatch, ReportsChangedGameFilesOnceTheyHoldStill) {
  TempDir dir;
  touch(dir.write("main.lua", "log(1)"), 1000);
  touch(dir.write("hero.png", "png"), 1000);
  ZOFileWatch watch(dir.path());
  EXPECT_EQ(watch.scan(), Names{}) << "what was there at the start is not pushed";

  touch(dir.write("main.lua", "log(2)"), 1001);
  EXPECT_EQ(watch.scan(), Names{}) << "changed since the last look: may still be being written";
  EXPECT_EQ(watch.scan(), Names{"main.lua"});
  EXPECT_EQ(watch.scan(), Names{});

  // New files, files that are no game's, hidden files, subdirectories.
  dir.write("level.json", "{}");
  dir.write("notes.txt", "x");
  dir.write(".main.lua.swp", "x");
  dir.write("levels/one.lua", "x");
  dir.write("empty.ogg", "");
  watch.scan();
  EXPECT_EQ(watch.scan(), (Names{"empty.ogg", "level.json"}));
}

TEST(FileWatch, SameBytesUnderANewTimeStampAreNotPushedAgain) {
  TempDir dir;
  touch(dir.write("main.lua", "log(1)"), 1000);
  ZOFileWatch watch(dir.path());
  touch(dir.path() + "/main.lua", 2000);
  watch.scan();
  EXPECT_EQ(watch.scan(), Names{});

  touch(dir.write("main.lua", "log(2)"), 3000);
  watch.scan();
  EXPECT_EQ(watch.scan(), Names{"main.lua"});
  // An engine syncing into this same directory writes the same bytes back.
  touch(dir.write("main.lua", "log(2)"), 4000);
  watch.scan();
  EXPECT_EQ(watch.scan(), Names{});
}

TEST(FileWatch, RemovedAndRecreatedFile) {
  TempDir dir;
  std::string path = dir.write("main.lua", "log(1)");
  ZOFileWatch watch(dir.path());
  ASSERT_EQ(remove(path.c_str()), 0);
  EXPECT_EQ(watch.scan(), Names{});
  dir.write("main.lua", "log(1)");
  watch.scan();
  EXPECT_EQ(watch.scan(), Names{"main.lua"}) << "a file that comes back is new";
}

}  // namespace
