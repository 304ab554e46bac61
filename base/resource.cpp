#include "base/resource.h"

#include <physfs.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/game_files.h"
#include "base/util.h"

static const char* resource_prefix = "data";
static constexpr long long kMaxStatedSize = 256 << 20;

void zoSetResourcePrefix(const char* prefix) { resource_prefix = prefix; }

std::string zoResourcePath(const char* name, const char* suffix) {
  std::string path = resource_prefix;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += suffix;
  return path;
}

// A path inside the mounted game is read through its file system; one that
// climbs out of it with ".." is not the game's, and is read from the disk
// as any other path (from an archive's path, nothing is found there).
ZOResource* zoOpenResource(const char* path) {
  std::string entry;
  if (zoGameEntry(path, &entry)) {
    PHYSFS_File* f = PHYSFS_openRead(entry.c_str());
    if (!f) return nullptr;
    return new ZOResource{nullptr, f, path};
  }
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  return new ZOResource{f, nullptr, path};
}

int zoReadResource(ZOResource* resource, void* buffer, int length) {
  if (resource->game) {
    const PHYSFS_sint64 n = PHYSFS_readBytes(resource->game, buffer, static_cast<PHYSFS_uint64>(length));
    return n < 0 ? -1 : static_cast<int>(n);
  }
  size_t n = fread(buffer, 1, static_cast<size_t>(length), resource->file);
  if (n == 0 && ferror(resource->file)) {
    clearerr(resource->file);
    return -1;
  }
  return static_cast<int>(n);
}

void zoCloseResource(ZOResource* resource) {
  if (!resource) return;
  if (resource->game) PHYSFS_close(resource->game);
  if (resource->file) fclose(resource->file);
  delete resource;
}

bool zoResourceExists(const char* path) {
  std::string entry;
  if (zoGameEntry(path, &entry)) return PHYSFS_exists(entry.c_str()) != 0;
  return zoFileExists(path);
}

long long zoResourceSize(ZOResource* resource) {
  if (resource->game) {
    const PHYSFS_sint64 n = PHYSFS_fileLength(resource->game);
    return n < 0 ? -1 : static_cast<long long>(n);
  }
  struct stat st;
  if (fstat(fileno(resource->file), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return -1;
}

char* zoReadResourceAll(ZOResource* resource, int* size) {
  // A regular file is read into one buffer of its size and the terminator's
  // byte, so that reading it costs its size and no copies; anything else
  // (or a file that grows while read) grows the buffer by doubling.
  // An archive's entry is taken at its stated size only up to a bound (a
  // buffer's pages cost memory once written, but a size that lies must not
  // reserve gigabytes): past it the buffer grows with what is really read.
  size_t capacity = 1024;
  const long long stated = zoResourceSize(resource);
  if (stated >= INT_MAX) return nullptr;  // sizes are ints
  if (stated >= 0) capacity = static_cast<size_t>(resource->game ? std::min(stated, kMaxStatedSize) : stated) + 1;
  char* buffer = static_cast<char*>(malloc(capacity));
  if (!buffer) return nullptr;
  size_t used = 0;
  for (;;) {
    int n;
    if (used + 1 < capacity) {
      n = zoReadResource(resource, buffer + used, static_cast<int>(capacity - 1 - used));
    } else {
      // Full but for the terminator: one byte more tells the end from a
      // file longer than it was.
      char probe;
      n = zoReadResource(resource, &probe, 1);
      if (n > 0) {
        char* bigger = capacity <= INT_MAX / 2 ? static_cast<char*>(realloc(buffer, capacity * 2)) : nullptr;
        if (bigger) {
          buffer = bigger;
          capacity *= 2;
          buffer[used] = probe;
        } else {
          n = -1;
        }
      }
    }
    if (n < 0) {
      free(buffer);
      return nullptr;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  *size = static_cast<int>(used);
  return buffer;
}

char* zoReadTextResource(const char* path, int* size) {
  ZOResource* resource = zoOpenResource(path);
  if (!resource) return nullptr;
  char* text = zoReadResourceAll(resource, size);
  zoCloseResource(resource);
  if (text) text[*size] = '\0';
  return text;
}
