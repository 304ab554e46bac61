// Logging, the fatal-stop convention and the process-level helpers
// (home and application data directories, glob, sleep).
#pragma once

#include <cstddef>
#include <string>

// Writes one line to standard error (a newline is appended) and flushes it.
// Messages longer than kZOMaxLogLength characters are cut.
void zoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
constexpr size_t kZOMaxLogLength = 102399;
// Also hands each logged line (without its newline) to `observer`, the
// debugger's, which shows it in the editor; null for none.
void zoSetLogObserver(void (*observer)(const char* line));

// `text` with every zero byte written as the two characters "\0": a script's
// string may hold zero bytes, and text that goes on through C strings (the
// log, the development link) would otherwise end at the first one.
std::string zoEscapeZeroBytes(const std::string& text);

// The fatal stop: logs the message (printf-style, as zoLog), then
// "<file>:<line>: ABORTING", and exits with status 1. `file` is the short
// name of the engine source that gave up ("zolua", "zoutil", ...).
//
//   zoAbort("zopickle", "Out of memory while pickling (%d bytes)", grown);
[[noreturn]] void zoAbortImpl(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
#define zoAbort(file, ...) zoAbortImpl(file, __LINE__, __VA_ARGS__)

bool zoFileExists(const char* path);
// Creates `path` (mode 0770) unless something exists there; fatal on failure.
void zoMkDir(const char* path);
// The value of HOME; null when it is unset or names nothing that exists.
const char* zoHomeDir();
// "$HOME/.<short name>", created on first use and from then on fixed for the
// process. Null while it cannot be had (no home directory, or the directory
// cannot be created), with `why`, when given, set to the reason: only the
// saved state lives there, so a game runs without it, its saves fail and are
// reported, and it restores nothing. A later call tries again. Fatal when the
// game has not set a short name.
const char* zoAppDataDir(std::string* why = nullptr);

// Every path matching any of the patterns (a list ended by nullptr), in
// pattern order and sorted within a pattern. The result holds each match
// followed by a zero byte, then one more zero byte.
std::string zoGlob(const char* const* patterns);
void zoSleep(int milliseconds);

// The game's short name, set from scripts; empty when none is set.
extern std::string zo_app_short_name;
