#include "object/binding.h"

void zoLuaCheckNArgs(lua_State* L, int n) {
  int got = lua_gettop(L);
  if (got < n) luaL_error(L, "Expecting at least %d args, got %d.", n, got);
}

const char* zoLuaExpectString(lua_State* L, int index, const char* message) {
  if (!lua_isstring(L, index)) luaL_error(L, "%s", message);
  return lua_tostring(L, index);
}
