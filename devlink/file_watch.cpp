/*
 * Finds changed files by polling one directory and comparing each file's size, time stamp and
 * content digest with what an earlier look recorded. The constructor fills the record through the
 * shared directory walk, and each scan builds a fresh record and swaps it in at the end. A changed
 * stamp only marks a file as unchecked, and its bytes are read by a later scan that finds the same
 * stamp again.
 */
#include "devlink/file_watch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "devlink/command.h"

// Digest of a file's bytes, or 0 when it cannot be read.
static size_t digest_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The low bit is forced on so that 0 stays free to mean unreadable: hashes 6 and 7 both give 7.
  return std::hash<std::string>{}(bytes.str()) | 1;
}

static bool same_stamp(const struct stat& st, const struct timespec& mtime, off_t size) {
  return st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec && st.st_size == size;
}

template <class F>
void ZOFileWatch::each_file(F f) const {
  DIR* d = opendir(dir_.c_str());
  if (!d) return;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    // Hidden files are editors' and version control's, not the game's.
    if (name[0] == '.' || !zoIsGameFileName(name)) continue;
    struct stat st;
    if (stat((dir_ + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) f(name, st);
  }
  closedir(d);
}

ZOFileWatch::ZOFileWatch(std::string dir) : dir_(std::move(dir)) {
  each_file([this](const std::string& name, const struct stat& st) {
    files_[name] = Seen{st.st_mtim, st.st_size, digest_of(dir_ + "/" + name), true};
  });
}

std::vector<std::string> ZOFileWatch::scan() {
  std::vector<std::string> changed;
  std::map<std::string, Seen> now;
  each_file([&](const std::string& name, const struct stat& st) {
    auto before = files_.find(name);
    if (before == files_.end()) {
      // Digest 0 differs from that of any readable file, so a new file, even an empty one, is
      // reported once it holds still.
      now[name] = Seen{st.st_mtim, st.st_size, 0, false};
      return;
    }
    Seen seen = before->second;
    if (!same_stamp(st, seen.mtime, seen.size)) {
      now[name] = Seen{st.st_mtim, st.st_size, seen.digest, false};
      return;
    }
    if (!seen.checked) {
      size_t digest = digest_of(dir_ + "/" + name);
      if (digest != seen.digest && digest != 0) changed.push_back(name);
      if (digest != 0) seen.digest = digest;
      seen.checked = true;
    }
    now[name] = seen;
  });
  // Names missing from this walk drop out here, so a file that is deleted and later returns counts
  // as new.
  files_ = std::move(now);
  std::sort(changed.begin(), changed.end());
  return changed;
}
