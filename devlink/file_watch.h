// The development tool's view of a game directory: which game files (at its
// top level; the link carries plain file names only) changed since it last
// looked. A file counts as changed when its bytes differ from what was last
// reported, once its size and time stamp held still for one scan, so a file
// that is being saved is not sent half-written, and a file rewritten with
// the same bytes (by an engine syncing into this same directory) is not
// sent again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class ZOFileWatch {
 public:
  // Takes the directory's present files as the starting point: none of them
  // is reported until it changes.
  explicit ZOFileWatch(std::string dir);
  // Looks again; the names of the files that changed, sorted.
  std::vector<std::string> scan();
  const std::string& dir() const { return dir_; }

 private:
  struct Seen {
    struct timespec mtime;
    off_t size;
    size_t digest;  // of the bytes last reported (or found at the start); 0: none
    bool checked;   // the bytes at this mtime and size were compared already
  };
  // Calls `f(name, stat)` for every game file at the directory's top level.
  template <class F>
  void each_file(F f) const;

  std::string dir_;
  std::map<std::string, Seen> files_;
};
