#include "object/store.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/util.h"

std::string pickle_file_name(const char* key) {
  if (!key || !*key) {
    zoLog("pickle_file_name: key null or empty");
    zoAbort("zopickle");
  }
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", zoAppDataDir(), key);
  return path;
}

namespace {

// Writes all of `bytes`, resuming after partial writes and interruptions.
bool write_all(int fd, const unsigned char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Reads up to `length` bytes; fewer only at the end of the file or on an
// error.
size_t read_up_to(FILE* file, unsigned char* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    size_t n = fread(out + got, 1, length - got, file);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Makes a finished rename survive a power cut. A failure here only weakens
// that guarantee, so it is not reported.
void sync_directory(const std::string& path) {
  std::string dir = path.substr(0, path.rfind('/'));
  int fd = open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Temporary files that a save killed half-way left beside `path`: its name
// and a dot and the six characters mkstemp fills in. ("zostate.damaged"
// has seven and is kept.)
void remove_stale_temporaries(const std::string& path) {
  std::string pattern;
  for (char c : path) {
    if (strchr("*?[\\", c)) pattern += '\\';
    pattern += c;
  }
  pattern += ".??????";
  glob_t found;
  if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) unlink(found.gl_pathv[i]);
  }
  globfree(&found);
}

// Moves a file that cannot be read out of the way, so that the game starts
// and the bytes stay for whoever wants to recover them.
void set_aside(const std::string& path) {
  std::string damaged = path + ".damaged";
  if (rename(path.c_str(), damaged.c_str()) == 0)
    zoLog("The damaged file is kept as %s; starting without it.", damaged.c_str());
  else
    zoLog("Error moving %s aside: %s.", path.c_str(), strerror(errno));
}

}  // namespace

// A save that cannot be made is logged and the previous file kept: saving
// never stops a game, whatever the reason (no directory, a read-only one, a
// full disk).
void zoStorePickledDataFile(const char* key, const ZOPickler* pickler) {
  std::string path = pickle_file_name(key);
  remove_stale_temporaries(path);
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    zoLog("Error opening %s for writing: %s. The previous file is kept.", path.c_str(), strerror(errno));
    return;
  }
  // The permissions a newly created file gets, not mkstemp's owner-only ones.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  uint32_t n = static_cast<uint32_t>(pickler->size);
  unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  const char* step = "writing";
  bool ok = write_all(fd, header, 4) && write_all(fd, pickler->data, pickler->size);
  if (ok) {
    step = "flushing";
    ok = fsync(fd) == 0;
  }
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) {
    step = "renaming";
    ok = rename(temp.c_str(), path.c_str()) == 0;
    error = errno;
  }
  if (!ok) {
    zoLog("Error %s %s: %s. The previous file is kept.", step, path.c_str(), strerror(error));
    unlink(temp.c_str());
    return;
  }
  sync_directory(path);
}

// A file that cannot be read is logged and set aside, and reads as absent.
std::unique_ptr<ZOUnpickler> zoRetrievePickledDataFile(const char* key) {
  std::string path = pickle_file_name(key);
  remove_stale_temporaries(path);
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  unsigned char header[4] = {};
  size_t got = read_up_to(file, header, 4);
  int32_t n = static_cast<int32_t>(header[0] | header[1] << 8 | header[2] << 16 |
                                   static_cast<uint32_t>(header[3]) << 24);
  if (got < 4 || n < 0) {
    fclose(file);
    if (got < 4)
      zoLog("Error reading header from %s (only got %d bytes, expecting 4).", path.c_str(), static_cast<int>(got));
    else
      zoLog("Error reading header from %s (length %d is negative).", path.c_str(), n);
    set_aside(path);
    return nullptr;
  }
  // Grown as the bytes arrive, so a damaged header announcing more than the
  // file holds costs no more memory than the file's size.
  std::vector<unsigned char> bytes;
  size_t want = static_cast<size_t>(n);
  while (bytes.size() < want) {
    size_t have = bytes.size();
    size_t chunk = std::min<size_t>(want - have, 1 << 16);
    bytes.resize(have + chunk);
    size_t read = read_up_to(file, bytes.data() + have, chunk);
    bytes.resize(have + read);
    if (read < chunk) break;
  }
  fclose(file);
  if (bytes.size() < want) {
    zoLog("Error reading data from %s (only got %d bytes, expecting %d).", path.c_str(),
          static_cast<int>(bytes.size()), n);
    set_aside(path);
    return nullptr;
  }
  return std::make_unique<ZOUnpickler>(bytes.data(), n);
}

void zoStorePickledData(const char* key, const ZOPickler* pickler) { zoStorePickledDataFile(key, pickler); }

std::unique_ptr<ZOUnpickler> zoRetrievePickledData(const char* key) { return zoRetrievePickledDataFile(key); }

void zoStoreString(const char*, const char*) {}
void zoStoreDouble(const char*, double) {}
void zoStoreFloat(const char*, float) {}
void zoStoreInt(const char*, int) {}
void zoStoreBool(const char*, bool) {}
void zoUnstore(const char*) {}
int zoGetStoredValueType(const char*) { return 5; }
std::string zoRetrieveString(const char*) { return std::string(); }
double zoRetrieveDouble(const char*) { return 0; }
float zoRetrieveFloat(const char*) { return 0; }
int zoRetrieveInt(const char*) { return 0; }
bool zoRetrieveBool(const char*) { return false; }
