/*
 * Gathers an output's bytes in memory and hands them over in one piece. open() must come first: it
 * sets the target that commit() writes to and drops bytes left from an earlier use.
 */
#include "tools/pack/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_write.h"

static std::string errno_text(const std::string& path) { return path + ": " + strerror(errno); }

bool PackOutput::open(const std::string& target, std::string* error) {
  target_ = target;
  bytes_.clear();
  const size_t slash = target.rfind('/');
  // The slash stays on the folder, so "/game.zip" checks "/" and not an empty path; a bare
  // "game.zip" checks ".".
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *error = errno_text(target);
    return false;
  }
  return true;
}

bool PackOutput::write(const void* data, size_t size, std::string* error) {
  bytes_.append(static_cast<const char*>(data), size);
  return true;
}

bool PackOutput::commit(int mode, std::string* error) {
  const ZOFileWrite w = zoWriteFileWhole(target_, bytes_.data(), bytes_.size(), mode);
  if (!w.ok()) {
    *error = target_ + ": " + strerror(w.error);
    return false;
  }
  return true;
}

bool zoPackReadFile(const std::string& path, std::string* bytes, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *error = errno_text(path);
    return false;
  }
  bytes->clear();
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0) bytes->append(block, n);
  // fread returns 0 both at the end and on failure; ferror tells them apart. The message is made
  // before fclose, which may change errno.
  bool ok = !ferror(file);
  if (!ok) *error = errno_text(path);
  fclose(file);
  return ok;
}
