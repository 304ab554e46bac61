#include "tools/pack/game_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/pack/tar_writer.h"
#include "tools/pack/zip_writer.h"

namespace {

// Names (shell patterns on a file's or folder's own name) that are not part
// of any game, wherever they are in the folder.
const char* const kLeftOut[] = {
    // version control
    ".git", ".gitignore", ".gitattributes", ".gitmodules", ".hg", ".hgignore", ".svn", ".bzr",
    // editor backups, swap and lock files, and the folder views of file managers
    "*~", "*.swp", "*.swo", ".#*", "#*#", ".DS_Store",
};
// Folders left out only at the top of the game: the place to keep outputs.
const char* const kLeftOutAtTop[] = {"dist"};

bool matches_any(const char* name, const char* const* patterns, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (fnmatch(patterns[i], name, 0) == 0) return true;
  return false;
}

// Why `name` cannot name an archive entry, or null. Names travel as UTF-8 and
// the engine reads them on every system, so they are checked for that:
// well-formed UTF-8 (no overlong forms or surrogates), no control characters,
// no backslash (a separator to some unpackers).
const char* bad_name(const std::string& name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    if (c < 0x20 || c == 0x7F) return "a control character in the name";
    if (c == '\\') return "a backslash in the name";
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return "the name is not UTF-8";
    }
    if (i + extra >= n) return "the name is not UTF-8";
    uint32_t code = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return "the name is not UTF-8";
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    bool overlong_or_surrogate = (extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                                 (extra == 3 && (code < 0x10000 || code > 0x10FFFF));
    if (overlong_or_surrogate) return "the name is not UTF-8";
    i += extra + 1;
  }
  return nullptr;
}

struct Walk {
  std::string root_real;  // the game folder's real path
  dev_t output_dev = 0;
  ino_t output_ino = 0;
  bool output_exists = false;
  GameFiles* result;
};

void walk(Walk* w, const std::string& dir, const std::string& prefix) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    w->result->problems.push_back((prefix.empty() ? "." : prefix) + ": " + strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());

  for (const std::string& base : names) {
    std::string name = prefix + base;
    std::string path = dir + "/" + base;
    if (matches_any(base.c_str(), kLeftOut, sizeof kLeftOut / sizeof *kLeftOut) ||
        (prefix.empty() && matches_any(base.c_str(), kLeftOutAtTop, sizeof kLeftOutAtTop / sizeof *kLeftOutAtTop))) {
      ++w->result->left_out;
      continue;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      w->result->problems.push_back(name + ": " + strerror(errno));
      continue;
    }
    if (w->output_exists && st.st_dev == w->output_dev && st.st_ino == w->output_ino) {
      ++w->result->left_out;
      continue;
    }
    if (const char* why = bad_name(base)) {
      w->result->problems.push_back(name + ": " + why);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link is followed when it leads to a file inside the game; never to
      // a folder, so that the walk cannot loop or leave the game.
      char* real = realpath(path.c_str(), nullptr);
      std::string target = real ? real : "";
      free(real);
      if (target.empty() || stat(target.c_str(), &st) != 0) {
        w->result->problems.push_back(name + ": a symbolic link that leads nowhere");
        continue;
      }
      if (target != w->root_real && target.compare(0, w->root_real.size() + 1, w->root_real + "/") != 0) {
        w->result->problems.push_back(name + ": a symbolic link that leads out of the game folder");
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        w->result->problems.push_back(name + ": a symbolic link to a folder (links are followed to files only)");
        continue;
      }
    }
    if (S_ISDIR(st.st_mode)) {
      walk(w, path, name + "/");
    } else if (!S_ISREG(st.st_mode)) {
      w->result->problems.push_back(name + ": not a regular file");
    } else if (zoIsPackOutput(path)) {
      ++w->result->left_out;
    } else {
      w->result->files.push_back({name, path, static_cast<uint64_t>(st.st_size)});
    }
  }
}

}  // namespace

GameFiles zoListGameFiles(const std::string& dir, const std::string& output) {
  GameFiles result;
  Walk w;
  w.result = &result;
  char* real = realpath(dir.c_str(), nullptr);
  w.root_real = real ? real : dir;
  free(real);
  struct stat st;
  if (stat(output.c_str(), &st) == 0) {
    w.output_exists = true;
    w.output_dev = st.st_dev;
    w.output_ino = st.st_ino;
  }
  walk(&w, dir, "");
  // Folders are walked in sorted order, but "a/b" and "a.lua" sort apart
  // from "a" and "a/": one sort of the whole names gives the archive's order.
  std::sort(result.files.begin(), result.files.end(),
            [](const GameFile& a, const GameFile& b) { return a.name < b.name; });
  return result;
}

bool zoIsPackOutput(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string head(64, '\0');
  ssize_t n = pread(fd, &head[0], head.size(), 0);
  head.resize(n > 0 ? n : 0);
  std::string tail(64, '\0');
  struct stat st;
  ssize_t m = 0;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    off_t from = st.st_size > static_cast<off_t>(tail.size()) ? st.st_size - tail.size() : 0;
    m = pread(fd, &tail[0], tail.size(), from);
  }
  tail.resize(m > 0 ? m : 0);
  close(fd);
  return zoEndsWithPackArchive(tail) || zoStartsWithPackBundle(head);
}
