/*
 * Opens, reads and closes files through stdio and joins names to a settable prefix. Opening takes
 * its path as given, so a caller who wants the prefix builds the path first. Reading a whole file
 * repeats the chunk read into a growing malloc buffer, which passes to the caller to free; the
 * text reader wraps opening and closing around that and adds a terminator.
 */
#include "host/resource.h"

#include <cstdlib>
#include <cstring>

#include "host/util.h"

static const char* resource_prefix = "data";

// Keeps the pointer, not a copy, so the string must outlive its use here.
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
  // An error after some bytes still returns those bytes; -1 means none came.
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
  int capacity = 1024;
  int used = 0;
  char* buffer = static_cast<char*>(malloc(capacity));
  if (!buffer) return nullptr;
  for (;;) {
    int free_space = capacity - used;
    int n = zoReadResource(resource, buffer + used, free_space);
    if (n < 0) {
      free(buffer);
      return nullptr;
    }
    used += n;
    // A read that fills less than half of the free space means the end is
    // near; stopping there always leaves at least one byte for a terminator.
    if (n < free_space / 2 || n == 0) break;
    // With 1024 bytes free, a read of 600 reaches this doubling, while one of 500 has already
    // stopped.
    char* bigger = static_cast<char*>(realloc(buffer, capacity * 2));
    if (!bigger) {
      free(buffer);
      return nullptr;
    }
    buffer = bigger;
    capacity *= 2;
  }
  *size = used;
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
