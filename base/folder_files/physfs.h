// The part of the game file system's interface that the engine uses
// (base/game_files.cpp, base/resource.cpp), for builds without PhysFS: the
// browser's engine, whose games are folders in emscripten's file system.
// Only folders mount; base/folder_files.cpp implements it over POSIX calls.
#pragma once

#include <cstdint>

typedef int64_t PHYSFS_sint64;
typedef uint64_t PHYSFS_uint64;
typedef int PHYSFS_ErrorCode;

struct PHYSFS_File;

enum PHYSFS_FileType { PHYSFS_FILETYPE_REGULAR, PHYSFS_FILETYPE_DIRECTORY, PHYSFS_FILETYPE_OTHER };
struct PHYSFS_Stat {
  PHYSFS_sint64 filesize;
  PHYSFS_FileType filetype;
};

enum PHYSFS_EnumerateCallbackResult { PHYSFS_ENUM_ERROR = -1, PHYSFS_ENUM_STOP = 0, PHYSFS_ENUM_OK = 1 };
typedef PHYSFS_EnumerateCallbackResult (*PHYSFS_EnumerateCallback)(void* data, const char* folder,
                                                                   const char* name);

int PHYSFS_init(const char* argv0);
void PHYSFS_permitSymbolicLinks(int allow);
PHYSFS_ErrorCode PHYSFS_getLastErrorCode();
const char* PHYSFS_getErrorByCode(PHYSFS_ErrorCode code);
// Mounts the folder `path` as the root; an archive (anything but a folder)
// is refused. One mount at a time: a second replaces the first.
int PHYSFS_mount(const char* path, const char* mount_point, int append);
int PHYSFS_unmount(const char* path);
int PHYSFS_exists(const char* name);
int PHYSFS_stat(const char* name, PHYSFS_Stat* stat);
int PHYSFS_enumerate(const char* folder, PHYSFS_EnumerateCallback callback, void* data);
PHYSFS_File* PHYSFS_openRead(const char* name);
PHYSFS_sint64 PHYSFS_readBytes(PHYSFS_File* file, void* buffer, PHYSFS_uint64 length);
PHYSFS_sint64 PHYSFS_fileLength(PHYSFS_File* file);
int PHYSFS_close(PHYSFS_File* file);
