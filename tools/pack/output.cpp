#include "tools/pack/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static std::string errno_text(const std::string& path) { return path + ": " + strerror(errno); }

PackOutput::~PackOutput() {
  if (file_) fclose(file_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool PackOutput::open(const std::string& target, std::string* error) {
  target_ = target;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + base + ".partial-XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) {
    *error = errno_text(target);
    return false;
  }
  temp_ = pattern;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    *error = errno_text(target);
    close(fd);
    return false;
  }
  return true;
}

bool PackOutput::write(const void* data, size_t size, std::string* error) {
  if (size > 0 && fwrite(data, 1, size, file_) != size) {
    *error = errno_text(target_);
    return false;
  }
  size_ += size;
  return true;
}

bool PackOutput::commit(int mode, std::string* error) {
  bool ok = fflush(file_) == 0 && fchmod(fileno(file_), mode) == 0 && fsync(fileno(file_)) == 0;
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok || rename(temp_.c_str(), target_.c_str()) != 0) {
    *error = errno_text(target_);
    return false;
  }
  temp_.clear();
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
  bool ok = !ferror(file);
  if (!ok) *error = errno_text(path);
  fclose(file);
  return ok;
}
