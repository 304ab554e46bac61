/*
 * Formats log lines and wraps a few process-level calls. Ordinary and fatal messages both pass
 * through log_line, which writes to standard error before telling the observer. The fatal path
 * ends in a normal exit, and the data directory is kept in static storage once it has been
 * obtained.
 */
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

static void (*log_observer)(const char* line) = nullptr;
void zoSetLogObserver(void (*observer)(const char* line)) { log_observer = observer; }

static void log_line(const char* format, va_list args) {
  // Shared by all messages: the observer gets a pointer into it, valid only until the next line is
  // logged, and would recurse if it logged something itself.
  static char buffer[kZOMaxLogLength + 1];
  vsnprintf(buffer, sizeof buffer, format, args);
  fputs(buffer, stderr);
  fputc('\n', stderr);
  fflush(stderr);
  if (log_observer) log_observer(buffer);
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
  // exit, unlike abort, runs the atexit handlers, which is how an open trace still gets its tail.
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
  return home && zoFileExists(home) ? home : nullptr;
}

const char* zoAppDataDir(std::string* why) {
  static char dir[1024];
  static bool made = false;
  if (zo_app_short_name.empty()) {
    zoAbort("zoutil", "zo_app_short_name not set");
  }
  // Computed once: a later reset that changes the short name keeps the
  // directory of the first game.
  if (made) return dir;
  std::string reason;
  const char* home = zoHomeDir();
  if (!home) {
    // zoHomeDir returns null in two cases; reading HOME again tells them apart for the message.
    const char* value = getenv("HOME");
    reason = value ? "Home directory '" + std::string(value) + "' does not exist" : "HOME is not set";
  } else {
    snprintf(dir, sizeof dir, "%s/.%s", home, zo_app_short_name.c_str());
    if (zoFileExists(dir) || mkdir(dir, 0770) == 0) {
      // Set only on success, so a failed attempt is repeated by the next call.
      made = true;
      return dir;
    }
    reason = std::string("Error creating directory ") + dir + ": " + strerror(errno);
  }
  if (why) *why = reason;
  return nullptr;
}

std::string zoGlob(const char* const* patterns) {
  std::string out;
  for (; *patterns; ++patterns) {
    glob_t g;
    // A pattern without matches makes glob return nonzero and adds nothing.
    if (glob(*patterns, 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc; ++i) {
        out += g.gl_pathv[i];
        out += '\0';
      }
    }
    globfree(&g);
  }
  // Matches a and b give "a\0b\0\0"; no match at all gives a single zero byte.
  out += '\0';
  return out;
}

void zoSleep(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }
