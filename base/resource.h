// Resource files: names inside the game's directory and whole-file reads.
// Paths inside the mounted game (base/game_files.h) are read through its
// file system, from a folder or an archive alike; other paths (the system's
// fonts, say) from the disk.
#pragma once

#include <cstdio>
#include <string>

struct PHYSFS_File;

struct ZOResource {
  FILE* file;         // a file on disk, or null
  PHYSFS_File* game;  // a file of the mounted game, or null
  std::string path;
};

// The prefix is kept by reference: it must live for the whole process.
void zoSetResourcePrefix(const char* prefix);
// prefix + "/" (unless the prefix already ends with one) + name + suffix.
// Names are joined unchanged; an empty prefix yields name + suffix.
std::string zoResourcePath(const char* name, const char* suffix);

// Null when the file cannot be opened; nothing is logged.
ZOResource* zoOpenResource(const char* path);
// Bytes read (0 at end of file), or -1 on a read error.
int zoReadResource(ZOResource* resource, void* buffer, int length);
void zoCloseResource(ZOResource* resource);
bool zoResourceExists(const char* path);
// The resource's size in bytes as its file system states it, or -1 when it
// states none. An archive's entry states what its directory says, which a
// damaged archive can get wrong: a hint, never a promise.
long long zoResourceSize(ZOResource* resource);

// The rest of an open resource in one malloc'd buffer (no terminator), or
// null on a read error. The caller frees it.
char* zoReadResourceAll(ZOResource* resource, int* size);
// The whole file as malloc'd text with a zero byte after its `size` bytes,
// or null when it cannot be opened or read. The caller frees it.
char* zoReadTextResource(const char* path, int* size);
