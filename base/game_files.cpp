#include "base/game_files.h"

#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool initialised = false;
bool mounted = false;
bool archive = false;
std::string mounted_as;  // the path as given to the file system
std::string mount_path;  // as given, without trailing slashes
std::string root;        // the game's folder inside the file system: "" or "top/"

std::string physfs_error() {
  const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  return text ? text : "unknown error";
}

bool init(std::string* error) {
  if (initialised) return true;
  if (!PHYSFS_init(nullptr)) {
    *error = "Unable to start the game file system: " + physfs_error();
    return false;
  }
  // A folder game may link files from elsewhere, as it always could; an
  // archive has no links.
  PHYSFS_permitSymbolicLinks(1);
  initialised = true;
  return true;
}

struct Listing {
  std::vector<std::string>* names;
};

PHYSFS_EnumerateCallbackResult add_name(void* data, const char*, const char* name) {
  static_cast<Listing*>(data)->names->push_back(name);
  return PHYSFS_ENUM_OK;
}

bool is_directory(const std::string& name) {
  PHYSFS_Stat st;
  return PHYSFS_stat(name.c_str(), &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

// The file system's zip reader takes time that grows with the square of
// an archive's entries (a second for 10,000, a minute for 100,000): more
// than this many are refused before it starts. Games hold hundreds.
constexpr unsigned long long kMaxEntries = 20000;

// Finds the end-of-central-directory record that ends the zip archive in
// `f` (its comment's length must say it ends the file, so that bytes that
// merely look like one do not count): false without one; else the number
// of entries it states, from the zip64 record where it defers to that.
bool zip_entries(FILE* f, unsigned long long* entries) {
  if (fseek(f, 0, SEEK_END) != 0) return false;
  const long size = ftell(f);
  std::string tail(22 + 65535, '\0');
  const long want = std::min<long>(size, static_cast<long>(tail.size()));
  if (want < 22 || fseek(f, size - want, SEEK_SET) != 0 ||
      fread(&tail[0], 1, static_cast<size_t>(want), f) != static_cast<size_t>(want))
    return false;
  tail.resize(static_cast<size_t>(want));
  for (size_t i = tail.size() - 22 + 1; i-- > 0;) {
    if (tail.compare(i, 4, "PK\x05\x06") != 0) continue;
    const auto* r = reinterpret_cast<const unsigned char*>(tail.data() + i);
    if (i + 22 + (r[20] | r[21] << 8) != tail.size()) continue;
    *entries = r[10] | r[11] << 8;
    // A zip64 archive keeps the real count in a record that a locator,
    // right before this one, points at.
    if (*entries == 0xffff && i >= 20 && tail.compare(i - 20, 4, "PK\x06\x07") == 0) {
      const auto* l = r - 20;
      unsigned long long at = 0;
      for (int b = 7; b >= 0; --b) at = at << 8 | l[8 + b];
      unsigned char z[56];
      if (fseek(f, static_cast<long>(at), SEEK_SET) == 0 && fread(z, 1, sizeof z, f) == sizeof z &&
          memcmp(z, "PK\x06\x06", 4) == 0) {
        *entries = 0;
        for (int b = 7; b >= 0; --b) *entries = *entries << 8 | z[32 + b];
      }
    }
    return true;
  }
  return false;
}

bool file_zip_entries(const std::string& path, unsigned long long* entries) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool found = zip_entries(f, entries);
  fclose(f);
  return found;
}

}  // namespace

bool zoMountGame(const std::string& path, std::string* error) {
  zoUnmountGame();
  if (!init(error)) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = "Game " + path + " does not exist";
    return false;
  }
  const bool folder = S_ISDIR(st.st_mode);
  unsigned long long entries = 0;
  if (!folder && file_zip_entries(path, &entries) && entries > kMaxEntries) {
    *error = "The game archive " + path + " holds " + std::to_string(entries) + " entries; at most " +
             std::to_string(kMaxEntries) + " are supported";
    return false;
  }
  if (!PHYSFS_mount(path.c_str(), nullptr, 0)) {
    if (folder)
      *error = "Unable to read the game folder " + path + ": " + physfs_error();
    else
      *error = "Unable to read the game archive " + path + ": it is damaged or no zip archive (" + physfs_error() + ")";
    return false;
  }
  mounted_as = path;
  mount_path = path;
  while (mount_path.size() > 1 && mount_path.back() == '/') mount_path.pop_back();
  mounted = true;
  archive = !folder;
  root.clear();
  if (folder || PHYSFS_exists("config.lua")) return true;
  // Users zip their game's folder: a game inside the archive's only folder.
  std::vector<std::string> top;
  Listing listing{&top};
  PHYSFS_enumerate("", add_name, &listing);
  if (top.size() == 1 && is_directory(top[0]) && PHYSFS_exists((top[0] + "/config.lua").c_str())) {
    root = top[0] + "/";
    return true;
  }
  *error = "The game archive " + path + " holds no config.lua (at its root or in its one top folder)";
  zoUnmountGame();
  return false;
}

void zoUnmountGame() {
  if (mounted) PHYSFS_unmount(mounted_as.c_str());
  mounted = archive = false;
  mounted_as.clear();
  mount_path.clear();
  root.clear();
}

bool zoGameIsArchive() { return mounted && archive; }

bool zoGameEntry(const char* path, std::string* entry) {
  if (!mounted) return false;
  const size_t n = mount_path.size();
  if (strncmp(path, mount_path.c_str(), n) != 0 || path[n] != '/') return false;
  // The name's parts, without empty and "." ones; ".." leaves the game.
  std::string name = root;
  const char* p = path + n + 1;
  bool any = false;
  while (*p) {
    const char* end = strchr(p, '/');
    const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
    if (length == 2 && p[0] == '.' && p[1] == '.') return false;
    if (length > 0 && !(length == 1 && p[0] == '.')) {
      if (any) name += '/';
      name.append(p, length);
      any = true;
    }
    p += length;
    if (*p == '/') ++p;
  }
  if (!any && !root.empty()) name.pop_back();  // the top itself
  *entry = name;
  return true;
}

bool zoIsNameInsideGame(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool zoListGameFiles(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  if (!mounted) return false;
  std::string entry;
  if (!zoGameEntry((mount_path + "/" + folder).c_str(), &entry)) return false;
  if (!entry.empty() && !is_directory(entry)) return false;
  Listing listing{names};
  if (!PHYSFS_enumerate(entry.c_str(), add_name, &listing)) return false;
  std::sort(names->begin(), names->end());
  names->erase(std::unique(names->begin(), names->end()), names->end());
  return true;
}

std::string zoFusedGamePath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  unsigned long long entries;
  return file_zip_entries(self, &entries) ? std::string(self) : "";
}
