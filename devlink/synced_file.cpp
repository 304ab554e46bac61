// Writing a pushed file into the game's directory, keeping the old file's
// permission bits.
#include "devlink/synced_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/file_write.h"
#include "devlink/sync_names.h"

std::string zoWriteSyncedFile(const std::string& dir, const std::string& name, const std::string& data) {
  if (zoSyncRefusal(name)) return zoSyncRefusalLine(name);
  std::string shown = zoPrintableName(name);
  std::string target = dir + "/" + name;
  // Never through a symbolic link; and the file's own permissions carry
  // over, but not set-user-ID, set-group-ID or sticky bits, which a write of
  // new bytes from elsewhere clears too.
  struct stat old;
  bool exists = lstat(target.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) return "Unable to open " + shown + " for writing: " + strerror(ELOOP);
  int mode = exists && S_ISREG(old.st_mode) ? static_cast<int>(old.st_mode & 0777) : kZONewFileMode;
  ZOFileWrite w = zoWriteFileWhole(target, data.data(), data.size(), mode);
  if (w.ok()) return "Synced " + shown;
  if (strcmp(w.step, "opening") == 0) return "Unable to open " + shown + " for writing: " + strerror(w.error);
  return "Unable to write to " + shown + ": " + strerror(w.error);
}
