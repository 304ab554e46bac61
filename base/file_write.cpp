#include "base/file_write.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <fcntl.h>
#include <glob.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The part of `path` before its last "/" ("." when there is none), and the
// part after it.
std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Everything of a temporary's name but its six random characters.
std::string temporary_prefix(const std::string& path) {
  return dir_of(path) + "/." + name_of(path) + ".partial-";
}

std::string glob_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (strchr("*?[\\", c)) out += '\\';
    out += c;
  }
  return out;
}

void remove_matching(const std::string& pattern) {
  glob_t found;
  if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) unlink(found.gl_pathv[i]);
  }
  globfree(&found);
}

// Six characters no other temporary of the same file is likely to have;
// a clash only costs another try.
void fill_random_name(char* out) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned> counter{0};
  unsigned char bytes[6];
  if (getentropy(bytes, sizeof bytes) != 0) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             static_cast<unsigned long long>(getpid()) << 20 ^ (counter++ * 0x9E3779B97F4A7C15ull);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
      mix *= 0xBF58476D1CE4E5B9ull;
    }
  }
  for (int i = 0; i < 6; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

// Creates a new temporary for `path`; -1 with errno set when none can be.
// It is created with `create_mode` (the umask applies), like any new file.
int create_temporary(const std::string& path, mode_t create_mode, std::string* name) {
  *name = temporary_prefix(path) + "XXXXXX";
  for (int attempt = 0; attempt < 100; ++attempt) {
    fill_random_name(&(*name)[name->size() - 6]);
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, create_mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool write_all(int fd, const unsigned char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ZOFileWrite zoWriteFileWhole(const std::string& path, const void* data, size_t size, int mode) {
  zoRemoveWriteTemporaries(path);
  ZOFileWrite result;
  std::string temp;
  // A file of a given mode starts owner-only, so that it is never more open
  // than asked for while its bytes arrive.
  int fd = create_temporary(path, mode == kZONewFileMode ? 0666 : 0600, &temp);
  if (fd < 0) {
    result.step = "opening";
    result.error = errno;
    return result;
  }
  bool ok = mode == kZONewFileMode || fchmod(fd, static_cast<mode_t>(mode) & 0777) == 0;
  ok = ok && write_all(fd, static_cast<const unsigned char*>(data), size);
  if (!ok) result.step = "writing";
  if (ok && fsync(fd) != 0) {
    ok = false;
    result.step = "flushing";
  }
  result.error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    result.step = "flushing";
    result.error = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    result.step = "renaming";
    result.error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return result;
  }
  result.error = 0;
  // Keeps the rename through a power cut; a failure here only weakens that.
  int dir_fd = open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
#ifdef __EMSCRIPTEN__
  // A page's files live in memory; the user's folder (an IDBFS mount, see
  // client/web_pre.js) goes to IndexedDB now, in one transaction, so that
  // the store holds the old file or the new one.
  EM_ASM({
    if (typeof IDBFS !== 'undefined')
      FS.syncfs(false, function(error) {
        if (error) err('Saved files could not be written to IndexedDB: ' + error);
      });
  });
#endif
  return result;
}

void zoRemoveWriteTemporaries(const std::string& path) { remove_matching(glob_escaped(temporary_prefix(path)) + "??????"); }

void zoRemoveWriteTemporariesIn(const std::string& dir) { remove_matching(glob_escaped(dir) + "/.*.partial-??????"); }
