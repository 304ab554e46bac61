// Which names a pushed file may have on the engine's side, where it goes,
// and the lines that tell a refusal.
#include "devlink/sync_names.h"

#include <cstdio>

#include "base/game_files.h"
#include "base/resource.h"
#include "devlink/command.h"

// The limit counts bytes of the name, not of the result: each escaped byte grows to four
// characters, so 200 bytes can give up to 800. For example a newline, byte 10, comes out as \x0a.
// The loop takes bytes as unsigned so that those from 0x80 up are not negative when compared and
// formatted.
std::string zoPrintableName(const std::string& name) {
  std::string out;
  for (unsigned char c : name.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

// The shape is tested first, so a name that fails both tests is told as "not a plain file name".
// The texts are literals; the caller frees nothing.
const char* zoSyncRefusal(const std::string& name) {
  if (!zoIsPlainFileName(name)) return "not a plain file name";
  if (!zoIsGameFileName(name)) return "only game files";
  return nullptr;
}

std::string zoSyncRefusalLine(const std::string& name) {
  std::string shown = zoPrintableName(name);
  if (zoIsPlainFileName(name)) {
    return "Refusing to sync '" + shown + "': only game files (" + kZOGameFileExtensions + ") are synced";
  }
  return "Refusing to sync '" + shown + "': not a plain file name";
}

std::string zoSyncedGameDir() {
  // The trailing slashes go because zoWriteSyncedFile adds its own: "game/" becomes "game". A lone
  // "/" stays, or the root would turn into ".".
  std::string dir = zoResourcePath("", "");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "." : dir;
}

std::string zoArchiveRefusalLine(const std::string& name) {
  if (!zoGameIsArchive()) return "";
  return "Refusing to sync '" + zoPrintableName(name) + "': the game runs from the archive " + zoSyncedGameDir() +
         ", which is never written; run it from its folder to push files into it";
}
