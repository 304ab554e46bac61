// Writing a file pushed over the development link into the game's
// directory: whole or not at all, never through a symbolic link.
#pragma once

#include <string>

// Writes `data` as the file `name` in `dir` whole or not at all
// (zoWriteFileWhole), with the old file's permission bits or, for a new
// file, a new file's. Returns the line to log: "Synced NAME", or why the
// file was refused or could not be written (the old file, if any, is then
// as it was). Touches no engine state: safe off the main thread.
std::string zoWriteSyncedFile(const std::string& dir, const std::string& name, const std::string& data);
