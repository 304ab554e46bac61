#include "base/resource.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/util.h"

static const char* resource_prefix = "data";

void zoSetResourcePrefix(const char* prefix) { resource_prefix = prefix; }

std::string zoResourcePath(const char* name, const char* suffix) {
  std::string path = resource_prefix;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += suffix;
  return path;
}

ZOResource* zoOpenResource(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  return new ZOResource{f, path};
}

int zoReadResource(ZOResource* resource, void* buffer, int length) {
  size_t n = fread(buffer, 1, static_cast<size_t>(length), resource->file);
  if (n == 0 && ferror(resource->file)) {
    clearerr(resource->file);
    return -1;
  }
  return static_cast<int>(n);
}

void zoCloseResource(ZOResource* resource) {
  if (!resource) return;
  fclose(resource->file);
  delete resource;
}

bool zoResourceExists(const char* path) { return zoFileExists(path); }

char* zoReadResourceAll(ZOResource* resource, int* size) {
  // A regular file is read into one buffer of its size and the terminator's
  // byte, so that reading it costs its size and no copies; anything else
  // (or a file that grows while read) grows the buffer by doubling.
  size_t capacity = 1024;
  struct stat st;
  if (fstat(fileno(resource->file), &st) == 0 && S_ISREG(st.st_mode)) {
    if (st.st_size >= INT_MAX) return nullptr;  // sizes are ints
    capacity = static_cast<size_t>(st.st_size) + 1;
  }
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
