#include "base/util.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

std::string zo_app_short_name;

static void log_line(const char* format, va_list args) {
  static char buffer[kZOMaxLogLength + 1];
  vsnprintf(buffer, sizeof buffer, format, args);
  fputs(buffer, stderr);
  fputc('\n', stderr);
  fflush(stderr);
}

void zoLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_line(format, args);
  va_end(args);
}

std::string zoEscapeZeroBytes(const std::string& text) {
  if (text.find('\0') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

void zoAbortImpl(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_line(format, args);
  va_end(args);
  zoLog("%s:%d: ABORTING", file, line);
  exit(1);
}

bool zoFileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void zoMkDir(const char* path) {
  if (zoFileExists(path)) return;
  if (mkdir(path, 0770) != 0) {
    zoAbort("zoutil", "Error creating directory %s: %s.  Aborting.", path, strerror(errno));
  }
}

const char* zoHomeDir() {
  const char* home = getenv("HOME");
  if (!home) {
    zoAbort("zoutil", "Unable to find your home directory. Please set the HOME env var.");
  }
  if (!zoFileExists(home)) {
    zoAbort("zoutil", "Home directory '%s' does not exist.", home);
  }
  return home;
}

const char* zoAppDataDir() {
  static char dir[1024];
  static bool made = false;
  if (zo_app_short_name.empty()) {
    zoAbort("zoutil", "zo_app_short_name not set");
  }
  // Computed once: a later reset that changes the short name keeps the
  // directory of the first game.
  if (!made) {
    snprintf(dir, sizeof dir, "%s/.%s", zoHomeDir(), zo_app_short_name.c_str());
    zoMkDir(dir);
    made = true;
  }
  return dir;
}

std::string zoGlob(const char* const* patterns) {
  std::string out;
  for (; *patterns; ++patterns) {
    glob_t g;
    if (glob(*patterns, 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc; ++i) {
        out += g.gl_pathv[i];
        out += '\0';
      }
    }
    globfree(&g);
  }
  out += '\0';
  return out;
}

void zoSleep(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }
