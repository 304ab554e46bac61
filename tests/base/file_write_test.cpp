// Files written whole or not at all, with the mode asked for, by every
// writer of the engine at once, and never through the process's umask.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_write.h"
#include "base/util.h"
#include "devlink/synced_file.h"
#include "object/pickle.h"
#include "object/store.h"
#include "support/test_support.h"

namespace {

// The process's umask as the kernel reports it, read without setting it
// (which would race with the code under test); -1 if it cannot be read.
int current_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return static_cast<int>(strtol(line.c_str() + 6, nullptr, 8));
  return -1;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ZOFileWrite write_text(const std::string& path, const std::string& text, int mode = kZONewFileMode) {
  return zoWriteFileWhole(path, text.data(), text.size(), mode);
}

TEST(FileWrite, GivesTheModeAskedForAndLeavesTheUmaskAlone) {
  struct Case {
    mode_t mask;
    int mode, expected;
  };
  const Case cases[] = {
      {022, kZONewFileMode, 0644}, {027, kZONewFileMode, 0640}, {0, kZONewFileMode, 0666},
      {077, 0644, 0644},  // a given mode is not narrowed by the umask
      {022, 0755, 0755},  {0, 0600, 0600},
      {022, 06755, 0755},  // nor widened beyond permission bits
  };
  TempDir dir;
  ASSERT_GE(current_umask(), 0) << "no Umask line in /proc/self/status";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.mask << ", mode " << c.mode);
    ScopedUmask scoped(c.mask);
    std::string path = dir.path() + "/file";
    unlink(path.c_str());
    ASSERT_TRUE(write_text(path, "bytes", c.mode).ok());
    EXPECT_EQ(mode_of(path), c.expected);
    EXPECT_EQ(current_umask(), static_cast<int>(c.mask));
    // Replacing a file gives the mode asked for, not the old file's.
    ASSERT_EQ(chmod(path.c_str(), 0601), 0);
    ASSERT_TRUE(write_text(path, "again", c.mode).ok());
    EXPECT_EQ(mode_of(path), c.expected);
    EXPECT_EQ(read_file(path), "again");
  }
}

TEST(FileWrite, ReplacesTheFileWholeAndSweepsItsOwnStaleTemporaries) {
  TempDir dir;
  std::string path = dir.write("save", "old");
  // What killed writes of this file and of another left, and files that
  // only look alike.
  dir.write(".save.partial-AbC123", "stale");
  dir.write(".other.partial-AbC123", "another file's");
  dir.write("save.backup", "kept");
  dir.write(".save.partial-toolong", "kept");
  ASSERT_TRUE(write_text(path, std::string(100000, 'n')).ok());
  EXPECT_EQ(read_file(path), std::string(100000, 'n'));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".other.partial-AbC123", ".save.partial-toolong", "save",
                                                            "save.backup"}));
  // No bytes at all are a file too.
  ASSERT_TRUE(write_text(path, "").ok());
  EXPECT_EQ(read_file(path), "");
  EXPECT_TRUE(zoFileExists(path.c_str()));
  // A symbolic link is replaced, not written through.
  std::string target = dir.write("target", "outside");
  std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(write_text(link, "inside").ok());
  EXPECT_EQ(read_file(target), "outside");
  EXPECT_EQ(read_file(link), "inside");
  // The directory sweep takes every file's temporaries, and nothing else.
  zoRemoveWriteTemporariesIn(dir.path());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".save.partial-toolong", "link", "save", "save.backup",
                                                            "target"}));
}

TEST(FileWrite, AFailureNamesItsStepAndKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir.write("save", "old");
  std::vector<std::string> before = names_in(dir.path());

  ZOFileWrite w = write_text(dir.path() + "/missing/save", "new");
  EXPECT_STREQ(w.step, "opening");
  EXPECT_EQ(w.error, ENOENT);
  EXPECT_FALSE(w.ok());

  // A file-size limit makes the write fail the way a full disk does.
  std::string result = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    ZOFileWrite big = write_text(path, std::string(10000, 'n'));
    return std::string(big.step ? big.step : "ok") + ": " + strerror(big.error);
  });
  EXPECT_EQ(result, std::string("writing: ") + strerror(EFBIG));
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(names_in(dir.path()), before) << "no temporary is left";

  // A directory in the file's place: the rename fails.
  ASSERT_EQ(mkdir((dir.path() + "/taken").c_str(), 0700), 0);
  before = names_in(dir.path());
  w = write_text(dir.path() + "/taken", "new");
  EXPECT_STREQ(w.step, "renaming");
  EXPECT_EQ(w.error, EISDIR);
  EXPECT_EQ(names_in(dir.path()), before);
  EXPECT_EQ(mode_of(dir.path() + "/taken") & 0777, 0700);
}

// A directory on a memory file system where there is one, where flushing
// to the disk costs nothing and so writes come fast; else under /tmp.
class FastDir {
 public:
  FastDir() {
    char pattern[] = "/dev/shm/kelvane-test-XXXXXX";
    if (mkdtemp(pattern)) {
      path_ = pattern;
    } else {
      fallback_ = std::make_unique<TempDir>();
      path_ = fallback_->path();
    }
  }
  ~FastDir() {
    if (!fallback_) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::unique_ptr<TempDir> fallback_;
  std::string path_;
};

// The saved state and files pushed over the development link are written
// at the same time, as they are while a game runs: the process's umask
// never changes on the way, and every file gets its mode.
TEST(FileWriters, SavesAndSyncedFilesAtOnceLeaveTheUmaskAlone) {
  use_temp_home();
  if (zo_app_short_name.empty()) zo_app_short_name = "filewrite";
  std::string saved = pickle_file_name("concurrentsave");
  FastDir game;
  std::string kept = game.path() + "/kept.lua";
  ASSERT_EQ(zoWriteSyncedFile(game.path(), "kept.lua", "old"), "Synced kept.lua");
  ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
  ScopedUmask scoped(027);
  ASSERT_EQ(current_umask(), 027) << "no Umask line in /proc/self/status";

  // The game saves a few hundred times while files keep arriving, and
  // something else watches the umask all along.
  std::atomic<bool> saving{true}, syncing{true};
  std::atomic<int> seen_changed{0}, synced{0}, synced_wrong{0};
  std::thread watcher([&] {
    while (syncing)
      if (current_umask() != 027) ++seen_changed;
  });
  std::thread syncer([&] {
    for (int i = 0; saving || i < 100; ++i) {
      std::string name = "new" + std::to_string(i % 8) + ".lua";
      std::string path = game.path() + "/" + name;
      if (i % 8 == 0) unlink(path.c_str());
      if (zoWriteSyncedFile(game.path(), name, "x") != "Synced " + name || (i % 8 == 0 && mode_of(path) != 0640))
        ++synced_wrong;
      if (zoWriteSyncedFile(game.path(), "kept.lua", "new") != "Synced kept.lua" || mode_of(kept) != 0604)
        ++synced_wrong;
      ++synced;
    }
  });
  ZOPickler pickler;
  pickler.writeByte(0);
  int saves_wrong = 0;
  for (int i = 0; i < 200; ++i) {
    if (i % 8 == 0) unlink(saved.c_str());
    zoStorePickledDataFile("concurrentsave", &pickler);
    if (mode_of(saved) != 0640) ++saves_wrong;
  }
  saving = false;
  syncer.join();
  syncing = false;
  watcher.join();
  EXPECT_EQ(current_umask(), 027);
  EXPECT_EQ(seen_changed, 0) << "times the umask was seen changed while files were written";
  EXPECT_EQ(saves_wrong, 0) << "saves not written with mode 0640";
  EXPECT_EQ(synced_wrong, 0) << "of " << synced << " rounds of synced files: not written, or not with their mode";
  unlink(saved.c_str());
}

}  // namespace
