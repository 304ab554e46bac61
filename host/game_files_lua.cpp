// What scripts reach of the game's files: Lua's `require` finds the game's
// own modules, and zo.ReadFile and zo.ListFiles read its data, from a folder
// or an archive alike (Lua's io library sees only the disk).
#include "host/game_files_lua.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/game_files.h"
#include "base/resource.h"
#include "host/lua_host.h"
#include "object/binding.h"

std::string zoLuaGameNameArg(lua_State* L, int index, const char* what) {
  // The type first: lua_tolstring would turn a number into a string.
  if (lua_type(L, index) != LUA_TSTRING) luaL_error(L, "Expecting a %s name in argument %d", what, index);
  size_t length;
  const char* text = lua_tolstring(L, index, &length);
  std::string name(text, length);
  if (!zoIsNameInsideGame(name)) luaL_error(L, "%s %s is outside the game", what, name.c_str());
  return name;
}

namespace {

// package.loaders entry: the game's module `name` from "name.lua" or
// "name/init.lua" (dots in the name are folders), chunk named by its path in
// the game; else the text that require lists among the places it looked.
int game_loader(lua_State* L) {
  std::string name = luaL_checkstring(L, 1);
  for (char& c : name)
    if (c == '.') c = '/';
  std::string tried;
  if (zoIsNameInsideGame(name)) {
    for (const char* suffix : {".lua", "/init.lua"}) {
      const std::string file = name + suffix;
      const std::string path = zoResourcePath(file.c_str(), "");
      ZOResource* resource = zoOpenResource(path.c_str());
      if (!resource) {
        tried += "\n\tno file '" + file + "' in the game";
        continue;
      }
      int size = 0;
      char* text = zoReadResourceAll(resource, &size);
      zoCloseResource(resource);
      if (!text) return luaL_error(L, "error reading module '%s' from %s", lua_tostring(L, 1), path.c_str());
      const std::string chunk = "@" + file;
      const int status = luaL_loadbuffer(L, text, static_cast<size_t>(size), chunk.c_str());
      free(text);
      if (status != 0)
        return luaL_error(L, "error loading module '%s' from the game:\n\t%s", lua_tostring(L, 1),
                          lua_tostring(L, -1));
      return 1;
    }
  }
  lua_pushstring(L, tried.c_str());
  return 1;
}

}  // namespace

int zo_ReadFile(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const std::string name = zoLuaGameNameArg(L, 1, "File");
  const std::string path = zoResourcePath(name.c_str(), "");
  ZOResource* resource = zoOpenResource(path.c_str());
  if (!resource) {
    lua_pushnil(L);
    lua_pushfstring(L, "File %s does not exist", path.c_str());
    return 2;
  }
  int size = 0;
  char* bytes = zoReadResourceAll(resource, &size);
  zoCloseResource(resource);
  if (!bytes) {
    lua_pushnil(L);
    lua_pushfstring(L, "Unable to read %s", path.c_str());
    return 2;
  }
  lua_pushlstring(L, bytes, static_cast<size_t>(size));
  free(bytes);
  return 1;
}

int zo_ListFiles(lua_State* L) {
  const std::string folder = lua_isnoneornil(L, 1) ? "" : zoLuaGameNameArg(L, 1, "Folder");
  std::vector<std::string> names;
  if (!zoListGameFiles(folder, &names)) {
    lua_pushnil(L);
    lua_pushfstring(L, "Folder %s does not exist", zoResourcePath(folder.c_str(), "").c_str());
    return 2;
  }
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushstring(L, names[i].c_str());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

void zoLuaInstallGameLoader(lua_State* L) {
  // Second, after package.preload: the game's modules before the system's.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  if (lua_istable(L, -1)) {
    for (int i = static_cast<int>(lua_objlen(L, -1)); i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, game_loader);
    lua_rawseti(L, -2, 2);
  }
  lua_pop(L, 2);
}

ZO_FUNCTION(ReadFile, zo_ReadFile);
ZO_FUNCTION(ListFiles, zo_ListFiles);
