// The game's files as scripts reach them (base/game_files.h).
#pragma once

#include <lua.hpp>

// zo.ReadFile(name) -> the file's bytes, or nil and a message; names are
// relative to the game and never leave it (an error).
int zo_ReadFile(lua_State* L);
// zo.ListFiles([folder]) -> the sorted names in the game's folder (its top
// without one), or nil and a message.
int zo_ListFiles(lua_State* L);
// Puts the loader of the game's modules into package.loaders, after the
// preloaded ones and before the system's paths. Needs the package library.
void zoLuaInstallGameLoader(lua_State* L);
