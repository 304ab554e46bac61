// The game's files as scripts reach them (base/game_files.h).
#pragma once

#include <lua.hpp>

#include <string>

// Argument `index` as the name of a file of the game (`what`: "File",
// "Folder"...); an error when it is no string or leaves the game.
std::string zoLuaGameNameArg(lua_State* L, int index, const char* what);

// zo.ReadFile(name) -> the file's bytes, or nil and a message; names are
// relative to the game and never leave it (an error).
int zo_ReadFile(lua_State* L);
// zo.ListFiles([folder]) -> the sorted names in the game's folder (its top
// without one), or nil and a message.
int zo_ListFiles(lua_State* L);
// Puts the loader of the game's modules into package.loaders, after the
// preloaded ones and before the system's paths. Needs the package library.
void zoLuaInstallGameLoader(lua_State* L);
