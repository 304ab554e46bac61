// Replacing a file whole or not at all: the one way the engine writes a
// file (the saved state, files pushed over the development link).
//
//   ZOFileWrite w = zoWriteFileWhole(path, bytes.data(), bytes.size());
//   if (!w.ok()) zoLog("Error %s %s: %s.", w.step, path.c_str(), strerror(w.error));
#pragma once

#include <cstddef>
#include <string>

// The mode a newly created file gets: 0666 less the process's umask (or
// what the directory's default ACL says). The system applies it as the file
// is created, so the umask is never read, let alone changed.
constexpr int kZONewFileMode = -1;

// How a write ended. `step` is null once the file is in place; otherwise it
// names the step that failed, "opening" (no temporary could be created),
// "writing", "flushing" or "renaming", and `error` is the system's error
// number.
struct ZOFileWrite {
  const char* step = nullptr;
  int error = 0;
  bool ok() const { return step == nullptr; }
};

// Replaces `path` with the `size` bytes at `data`, with the permission bits
// `mode`: kZONewFileMode, or bits of 0777 given to the open file with
// fchmod. The bytes go to a temporary file in the same directory (hidden:
// ".<name>.partial-" and six characters), which gets its mode, is flushed to
// the disk and is then renamed over `path`. Until that rename the old file is
// whole, and whatever fails leaves it as it was and removes the temporary.
// The temporaries that killed writes of `path` left are removed first.
//
// Touches no process-wide state: safe from any thread, at the same time as
// writes of other paths (two writes of one path at once are not supported:
// each may remove the other's temporary). A symbolic link at `path` is
// replaced, not followed.
ZOFileWrite zoWriteFileWhole(const std::string& path, const void* data, size_t size, int mode = kZONewFileMode);

// Removes the temporaries that killed writes left: those of the one file
// `path`, or those of every file in the directory `dir`.
void zoRemoveWriteTemporaries(const std::string& path);
void zoRemoveWriteTemporariesIn(const std::string& dir);
