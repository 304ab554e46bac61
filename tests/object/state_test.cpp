/*
 * Drives saving and restoring of the script value zo.state through the file zostate in the app
 * data folder, and checks the bytes on disk, the log text and what a failed, killed or damaged
 * save leaves behind. Scripts run by the fixture call zo.SaveState and zo.RestoreState, while
 * other tests call the C functions directly. The file is a four-byte little-endian length followed
 * by the pickle. SetUp removes zostate before each test, so a test that leaves anything else in
 * that folder has to remove it itself.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/util.h"
#include "host/lua_host.h"
#include "object/pickle.h"
#include "object/state.h"
#include "object/store.h"
#include "support/script_host.h"

namespace {

using testing::ExitedWithCode;

// The size is passed because the literals hold NUL bytes, at which a string built from the pointer
// alone would stop.
std::string bytes(const char* data, size_t size) { return std::string(data, size); }

// Names in `dir` that start with `prefix`.
std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix) {
  // A folder that cannot be opened gives an empty list, the same as no match. Names come in the
  // order readdir gives them, unsorted.
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class SavedState : public ScriptTest {
 protected:
  // The base class goes first, then the file path is built. A failing unlink is ignored, since
  // usually no file is there.
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    file_ = zoAppDataDir() + std::string("/zostate");
    unlink(file_.c_str());
  }
  std::string file_;
};

TEST_F(SavedState, SaveWritesTheLengthAndThePickle) {
  ASSERT_EQ(run("zo.state = {x = 1.5} zo.SaveState()"), "");
  // The length 0x12 is 18, the bytes of the pickle alone; with the four length bytes the file has
  // 22.
  EXPECT_EQ(read_file(file_), bytes("\x12\0\0\0" "\x04\x03\x02\0\0\0x\0\x01\0\0\0\0\0\0\xF8\x3F\0", 22));
  // nil is the one-byte pickle 00; saving again replaces the file.
  ASSERT_EQ(run("zo.state = nil zo.SaveState()"), "");
  EXPECT_EQ(read_file(file_), bytes("\x01\0\0\0\0", 5));
  EXPECT_TRUE(files_starting(zoAppDataDir(), ".zostate.partial-").empty()) << "no temporary file is left";
}

TEST_F(SavedState, RestoreGivesBackWhatWasSaved) {
  // No file yet: an empty table.
  EXPECT_EQ(run("zo.RestoreState()"), "");
  EXPECT_EQ(eval("type(zo.state) == 'table' and next(zo.state) == nil"), "true");

  // The table {other = 1} set before the restore shows that restoring replaces zo.state and does
  // not merge into it: other must come back as nil.
  ASSERT_EQ(run("zo.state = {name = 'ann', level = 3, best = 1.25, sound = false, music = true,\n"
                "  bag = {'sword', {gold = 10}}}\n"
                "zo.SaveState()\n"
                "zo.state = {other = 1}\n"
                "zo.RestoreState()"),
            "");
  // Booleans and nil need tostring because Lua's .. operator raises an error on them.
  EXPECT_EQ(eval("zo.state.name .. zo.state.level .. zo.state.best .. tostring(zo.state.sound) .. "
                 "tostring(zo.state.music) .. zo.state.bag[1] .. zo.state.bag[2].gold .. tostring(zo.state.other)"),
            "ann31.25falsetruesword10nil");

  // A saved nil restores as an empty table.
  ASSERT_EQ(run("zo.state = nil zo.SaveState() zo.RestoreState()"), "");
  EXPECT_EQ(eval("type(zo.state) == 'table' and next(zo.state) == nil"), "true");
}

TEST_F(SavedState, ExtraBytesAfterThePickleAreIgnored) {
  // The length says 2, so the pickle is the bytes 02 01 and the seven letters after it are extra:
  // 4 + 2 + 7 = 13.
  std::string data = bytes("\x02\0\0\0" "\x02\x01" "garbage", 13);
  FILE* f = fopen(file_.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  EXPECT_EQ(run("zo.RestoreState()"), "");
  EXPECT_EQ(eval("zo.state"), "true");
}

TEST_F(SavedState, ResetSavesAndTheGameRestores) {
  // The script never calls zo.SaveState here, so the 1 read back below can only come from the save
  // that the reset makes.
  ASSERT_EQ(run("zo.state = {runs = 1}"), "");
  zoLuaReset();
  // The Lua state is fetched again because the pointer held from before the reset may no longer be
  // the host's.
  L = zoLuaState();
  EXPECT_EQ(eval("zo.state"), "nil") << "the engine never restores by itself";
  ASSERT_EQ(run("zo.RestoreState()"), "");
  EXPECT_EQ(eval("zo.state.runs"), "1");

  // Without a script host nothing is saved or restored.
  zoLuaTeardown();
  // Removed after the teardown, so that a file found below could only have been written by the
  // zoSaveState call that follows.
  unlink(file_.c_str());
  zoSaveState();
  zoRestoreState();
  EXPECT_EQ(zoLuaPickleState(), nullptr);
  EXPECT_FALSE(zoFileExists(file_.c_str()));
}

TEST_F(SavedState, RestoringLeavesTheCallersStackAsFound) {
  // Two different strings are laid down so that a stray pop or push shows both in the stack height
  // and in the values at -1 and -2.
  lua_pushstring(L, "below");
  lua_pushstring(L, "top");
  const int top = lua_gettop(L);
  zoLuaUnpickleState(nullptr);
  zoRestoreState();
  ASSERT_EQ(lua_gettop(L), top);
  EXPECT_STREQ(lua_tostring(L, -1), "top");
  EXPECT_STREQ(lua_tostring(L, -2), "below");
  lua_pop(L, 2);
  EXPECT_EQ(eval("type(zo.state)"), "table");
}

TEST_F(SavedState, FailedWriteKeepsThePreviousFile) {
  // The small state is on disk and the large one only in memory; its 100000 characters cannot fit
  // under the 4096-byte limit set below.
  ASSERT_EQ(run("zo.state = {v = 1} zo.SaveState() zo.state = {v = string.rep('x', 100000)}"), "");
  std::string before = read_file(file_);
  // EXPECT_EXIT runs its block in a child process, so the limit and the ignored signal end with
  // it. SIGXFSZ has to be ignored, or it would kill the child before the write could return its
  // error.
  std::string dir = zoAppDataDir();
  // A file-size limit makes the write fail the way a full disk does.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error = run("zo.SaveState()");
        bool kept = error.empty() && read_file(file_) == before && files_starting(dir, ".zostate.partial-").empty();
        exit(kept ? 0 : 3);
      },
      ExitedWithCode(0), "^Error writing " + dir + "/zostate: File too large\\. The previous file is kept\\.\n$");
  // A directory in the file's place: the rename fails, nothing is lost.
  unlink(file_.c_str());
  // A regular file cannot be renamed over a directory, so the data is written and only the last
  // step fails.
  ASSERT_EQ(mkdir(file_.c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  zoSaveState();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "Error renaming " + dir + "/zostate: Is a directory. The previous file is kept.\n");
  // The path ending in "/." resolves only while zostate is still a directory.
  EXPECT_TRUE(zoFileExists((file_ + "/.").c_str()));
  // SetUp's unlink cannot remove a directory, so one left here would break the tests that follow.
  rmdir(file_.c_str());
}

TEST_F(SavedState, KilledSaveLeavesAWholeFile) {
  // Two large states saved by turns, and the saving process killed at
  // arbitrary moments: the file always holds one of them, whole.
  ZOPickler a, b;
  for (int i = 0; i < 300000; ++i) a.writeInt(i);
  for (int i = 0; i < 200000; ++i) b.writeDouble(i);
  // Each state is saved once undisturbed to learn the exact bytes that a whole file may have.
  zoStorePickledDataFile("zostate", &a);
  std::string file_a = read_file(file_);
  zoStorePickledDataFile("zostate", &b);
  std::string file_b = read_file(file_);
  for (int round = 0; round < 12; ++round) {
    pid_t pid = fork();
    // This must stop the test on failure: with pid -1, the kill below would signal every process
    // the user may signal.
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never leaves this loop, so it cannot go on into the rest of the test run; only
      // the SIGKILL ends it.
      for (int i = 0;; ++i) zoStorePickledDataFile("zostate", i % 2 ? &a : &b);
    }
    // The wait grows from 20 ms in round 0 to 97 ms in round 11, so the kills land at different
    // points of a save.
    usleep(20000 + round * 7000);
    kill(pid, SIGKILL);
    // Waiting until the child is gone makes sure that nothing still writes when the file is read.
    waitpid(pid, nullptr, 0);
    std::string now = read_file(file_);
    ASSERT_TRUE(now == file_a || now == file_b) << "round " << round << ": " << now.size() << " bytes";
  }
  // What the killed saves left behind goes with the next save.
  zoStorePickledDataFile("zostate", &a);
  EXPECT_EQ(files_starting(zoAppDataDir(), ".zostate.partial-"), std::vector<std::string>{});
}

TEST_F(SavedState, DamagedFilesAreSetAsideAndTheGameStarts) {
  struct Case {
    std::string contents, message;
  };
  // The lengths are signed 32-bit little-endian: 64 00 00 00 is 100, FF FF FF 7F is 2147483647 and
  // FE FF FF FF is -2. The first two cases end inside the four-byte header itself.
  const Case cases[] = {
      {"", "Error reading header from " + file_ + " (only got 0 bytes, expecting 4)."},
      {bytes("\x05\0", 2), "Error reading header from " + file_ + " (only got 2 bytes, expecting 4)."},
      {bytes("\x64\0\0\0", 4) + std::string(50, '\x04'),
       "Error reading data from " + file_ + " (only got 50 bytes, expecting 100)."},
      // Lengths no file of this size can hold are refused before anything
      // that large is allocated.
      {bytes("\xFF\xFF\xFF\x7F", 4) + std::string(10, '\0'),
       "Error reading data from " + file_ + " (only got 10 bytes, expecting 2147483647)."},
      {bytes("\xFE\xFF\xFF\xFF\x02\x01", 6), "Error reading header from " + file_ + " (length -2 is negative)."},
  };
  const std::string damaged = file_ + ".damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FILE* f = fopen(file_.c_str(), "wb");
    fwrite(c.contents.data(), 1, c.contents.size(), f);
    fclose(f);
    // zo.state is cleared first, so the next() below, which raises an error on nil, proves that
    // the restore put an empty table there.
    EXPECT_EQ(logged("zo.state = nil zo.RestoreState()"),
              c.message + "\nThe damaged file is kept as " + damaged + "; starting without it.\n");
    EXPECT_EQ(eval("next(zo.state)"), "nil");
    EXPECT_FALSE(zoFileExists(file_.c_str()));
    // The newest damaged file replaces an older one.
    EXPECT_EQ(read_file(damaged), c.contents);
  }
  // The next save writes a good file beside it.
  ASSERT_EQ(run("zo.state.v = 1 zo.SaveState()"), "");
  // The function called on the spot lets a statement run inside the expression that eval takes.
  EXPECT_EQ(eval("(function() zo.RestoreState() return zo.state.v end)()"), "1");
  // SetUp removes only zostate, so the damaged copy has to go here.
  unlink(damaged.c_str());
}

TEST_F(SavedState, FileStoreFailures) {
  ZOPickler p;
  p.writeByte(0);
  // An empty key ends the whole process with status 1, so it needs a child. The pattern accepts
  // whatever source line number the abort prints.
  EXPECT_EXIT(zoStorePickledDataFile("", &p), ExitedWithCode(1),
              "^pickle_file_name: key null or empty\nzopickle:[0-9]+: ABORTING\n$");
  // A save that cannot even open its file is logged, never a stop.
  std::string dir = zoAppDataDir();
  testing::internal::CaptureStderr();
  // The key names a folder that does not exist, so opening fails before anything is written. The
  // retrieval below answers the same key with null.
  zoStorePickledDataFile("missing/zostate", &p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error opening " + dir + "/missing/zostate for writing: No such file or directory. The previous file is kept.\n");
  EXPECT_EQ(zoRetrievePickledDataFile("missing/zostate"), nullptr);
}

}  // namespace
