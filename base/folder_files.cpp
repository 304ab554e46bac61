/*
 * Serves a game's files from one mounted folder. Mounting stores the folder's path in root, and
 * lookups by name put root in front of the name, so they fail until a mount succeeds. Failed
 * system calls leave their errno value in last_error for the caller to fetch. Both are
 * process-wide and unlocked.
 */
#include <dirent.h>
#include <physfs.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Names are relative to the mounted folder and come from base/game_files.cpp,
// which has already refused ".." and absolute parts.
namespace {

std::string root;  // the mounted folder, with a trailing slash; empty when none
int last_error = 0;

// Since root ends in a slash, joining is enough: "/g/" and "a.lua" give "/g/a.lua", and an empty
// name gives the folder itself.
bool full_path(const char* name, std::string* path) {
  if (root.empty()) {
    last_error = ENOENT;
    return false;
  }
  *path = root + name;
  return true;
}

}  // namespace

struct PHYSFS_File {
  FILE* f;
};

int PHYSFS_init(const char*) { return 1; }
void PHYSFS_permitSymbolicLinks(int) {}
PHYSFS_ErrorCode PHYSFS_getLastErrorCode() { return last_error; }
const char* PHYSFS_getErrorByCode(PHYSFS_ErrorCode code) {
  return code == ENOTDIR ? "only folders can be mounted here" : strerror(code);
}

int PHYSFS_mount(const char* path, const char*, int) {
  struct stat st;
  if (stat(path, &st) != 0) {
    last_error = errno;
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    last_error = ENOTDIR;
    return 0;
  }
  root = path;
  // stat() refuses an empty path, so root has a last character here.
  if (root.back() != '/') root += '/';
  return 1;
}

int PHYSFS_unmount(const char*) {
  root.clear();
  return 1;
}

int PHYSFS_stat(const char* name, PHYSFS_Stat* result) {
  std::string path;
  struct stat st;
  if (!full_path(name, &path)) return 0;
  // stat() follows symbolic links, so a linked file reports its target's size and type.
  if (stat(path.c_str(), &st) != 0) {
    last_error = errno;
    return 0;
  }
  result->filesize = S_ISREG(st.st_mode) ? st.st_size : -1;
  result->filetype = S_ISDIR(st.st_mode)   ? PHYSFS_FILETYPE_DIRECTORY
                     : S_ISREG(st.st_mode) ? PHYSFS_FILETYPE_REGULAR
                                           : PHYSFS_FILETYPE_OTHER;
  return 1;
}

int PHYSFS_exists(const char* name) {
  PHYSFS_Stat st;
  return PHYSFS_stat(name, &st);
}

int PHYSFS_enumerate(const char* folder, PHYSFS_EnumerateCallback callback, void* data) {
  std::string path;
  if (!full_path(folder, &path)) return 0;
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    last_error = errno;
    return 0;
  }
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const PHYSFS_EnumerateCallbackResult r = callback(data, folder, entry->d_name);
    if (r != PHYSFS_ENUM_OK) {
      // A callback that stops early still counts as success; only its error result makes the
      // listing fail.
      ok = r == PHYSFS_ENUM_STOP;
      break;
    }
  }
  closedir(dir);
  return ok;
}

PHYSFS_File* PHYSFS_openRead(const char* name) {
  PHYSFS_Stat st;
  std::string path;
  // A folder opens with fopen on some systems; it is no file of the game.
  if (!PHYSFS_stat(name, &st) || st.filetype != PHYSFS_FILETYPE_REGULAR || !full_path(name, &path)) return nullptr;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    last_error = errno;
    return nullptr;
  }
  return new PHYSFS_File{f};
}

PHYSFS_sint64 PHYSFS_readBytes(PHYSFS_File* file, void* buffer, PHYSFS_uint64 length) {
  const size_t n = fread(buffer, 1, static_cast<size_t>(length), file->f);
  // A short count at end of file is normal; -1 is kept for a stream error.
  if (n < length && ferror(file->f)) return -1;
  return static_cast<PHYSFS_sint64>(n);
}

PHYSFS_sint64 PHYSFS_fileLength(PHYSFS_File* file) {
  struct stat st;
  // Asks the open descriptor, so a file renamed over the path since does not change the answer.
  if (fstat(fileno(file->f), &st) != 0) return -1;
  return st.st_size;
}

int PHYSFS_close(PHYSFS_File* file) {
  const int r = fclose(file->f);
  // Freed even when fclose() fails, so the handle is dead either way.
  delete file;
  return r == 0;
}
