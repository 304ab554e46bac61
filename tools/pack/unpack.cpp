/*
 * Unpacks a game archive into a folder through PhysFS. zoUnpackGameArchive mounts the archive,
 * finds the folder that holds config.lua, has copy_folder write that tree out, and unmounts it
 * again. PhysFS keeps one state for the whole process, so the helpers take only names inside the
 * mounted tree. `dir` itself must already exist, as only the folders below it are made.
 */
#include "tools/pack/unpack.h"

#include <physfs.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace {

std::string physfs_error() {
  const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  return text ? text : "unknown error";
}

PHYSFS_EnumerateCallbackResult add_name(void* names, const char*, const char* name) {
  static_cast<std::vector<std::string>*>(names)->push_back(name);
  return PHYSFS_ENUM_OK;
}

bool is_folder(const std::string& name) {
  PHYSFS_Stat st;
  return PHYSFS_stat(name.c_str(), &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  PHYSFS_File* in = PHYSFS_openRead(from.c_str());
  if (!in) {
    *error = from + ": " + physfs_error();
    return false;
  }
  FILE* out = fopen(to.c_str(), "wb");
  bool ok = out != nullptr;
  char buffer[65536];
  PHYSFS_sint64 n = 0;
  while (ok && (n = PHYSFS_readBytes(in, buffer, sizeof buffer)) > 0)
    ok = fwrite(buffer, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
  // The read loop ends with n == 0 at the end of the file and a negative n on a read error; a
  // short write has already cleared ok.
  ok = ok && n == 0;
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first.
  if (out && fclose(out) != 0) ok = false;
  PHYSFS_close(in);
  if (!ok) *error = from + ": cannot unpack it to " + to;
  return ok;
}

// Copies the archive's folder `from` ("" for its root) into `to`.
bool copy_folder(const std::string& from, const std::string& to, std::string* error) {
  std::vector<std::string> names;
  PHYSFS_enumerate(from.c_str(), add_name, &names);
  for (const std::string& name : names) {
    const std::string inside = from.empty() ? name : from + "/" + name;
    const std::string outside = to + "/" + name;
    if (is_folder(inside)) {
      // mkdir also fails when the folder exists, so the tree must be new to `to`. A message set
      // deeper down is kept, which relies on `*error` being empty at the start.
      if (mkdir(outside.c_str(), 0777) != 0 || !copy_folder(inside, outside, error)) {
        if (error->empty()) *error = outside + ": cannot make the folder";
        return false;
      }
    } else if (!copy_file(inside, outside, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool zoUnpackGameArchive(const std::string& archive, const std::string& dir, std::string* error) {
  if (!PHYSFS_isInit() && !PHYSFS_init(nullptr)) {
    *error = "cannot start PhysFS: " + physfs_error();
    return false;
  }
  if (!PHYSFS_mount(archive.c_str(), nullptr, 0)) {
    *error = archive + ": damaged or no zip archive (" + physfs_error() + ")";
    return false;
  }
  std::string root;
  if (!PHYSFS_exists("config.lua")) {
    std::vector<std::string> top;
    PHYSFS_enumerate("", add_name, &top);
    // Archives often wrap the game in one folder: with only "game/" at the top and
    // "game/config.lua" inside, root becomes "game" and that level is dropped from the output.
    if (top.size() == 1 && is_folder(top[0]) && PHYSFS_exists((top[0] + "/config.lua").c_str())) root = top[0];
  }
  bool ok;
  // An empty root can mean either that config.lua is at the top or that none was found, hence the
  // second look.
  if (root.empty() && !PHYSFS_exists("config.lua")) {
    *error = archive + ": holds no config.lua (at its root or in its one top folder)";
    ok = false;
  } else {
    error->clear();
    ok = copy_folder(root, dir, error);
  }
  PHYSFS_unmount(archive.c_str());
  return ok;
}
