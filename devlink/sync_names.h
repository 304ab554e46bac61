// Which names a file pushed over the development link may have on the
// engine's side, and how a refused name is told. The commands themselves
// check a name's shape (devlink/command.h); this adds what the engine
// writes and where.
#pragma once

#include <string>

// A received name as it can be shown safely on a terminal: at most 200
// bytes, anything but printable ASCII as \xNN.
std::string zoPrintableName(const std::string& name);
// Why `name` is not written, or null when it may be: not a plain file name,
// or not one of a file a game loads.
const char* zoSyncRefusal(const std::string& name);
// The line that logs the refusal of `name` ("Refusing to sync '...': ...").
std::string zoSyncRefusalLine(const std::string& name);
// The game's directory, where synced files go ("." when the resource
// prefix is empty).
std::string zoSyncedGameDir();
// A game that runs from an archive takes no file: the refusal's line then,
// else "".
std::string zoArchiveRefusalLine(const std::string& name);
