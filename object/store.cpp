#include "object/store.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/file_write.h"
#include "base/util.h"

std::string pickle_file_name(const char* key, std::string* why) {
  if (!key || !*key) {
    zoAbort("zopickle", "pickle_file_name: key null or empty");
  }
  const char* dir = zoAppDataDir(why);
  if (!dir) return std::string();
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", dir, key);
  return path;
}

namespace {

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
// never stops a game, whatever the reason (no home directory, a read-only
// one, a full disk).
void zoStorePickledDataFile(const char* key, const ZOPickler* pickler) {
  std::string why;
  std::string path = pickle_file_name(key, &why);
  if (path.empty()) {
    zoLog("Error opening %s for writing: %s. The previous file is kept.", key, why.c_str());
    return;
  }
  uint32_t n = static_cast<uint32_t>(pickler->size);
  std::vector<unsigned char> bytes = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  bytes.insert(bytes.end(), pickler->data, pickler->data + pickler->size);
  ZOFileWrite w = zoWriteFileWhole(path, bytes.data(), bytes.size());
  if (w.ok()) return;
  if (strcmp(w.step, "opening") == 0)
    zoLog("Error opening %s for writing: %s. The previous file is kept.", path.c_str(), strerror(w.error));
  else
    zoLog("Error %s %s: %s. The previous file is kept.", w.step, path.c_str(), strerror(w.error));
}

// A file that cannot be read is logged and set aside, and reads as absent.
// Without a home directory there is nothing saved: a first run.
std::unique_ptr<ZOUnpickler> zoRetrievePickledDataFile(const char* key) {
  std::string path = pickle_file_name(key);
  if (path.empty()) return nullptr;
  zoRemoveWriteTemporaries(path);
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
