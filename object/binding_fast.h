// The binding's fast path on LuaJIT (object/binding_fast.cpp and .lua).
#pragma once

#include <lua.hpp>

// Gives every type's metatable the fast path's __index and __newindex, which
// keep the C metamethods of zoLuaBuildMetatables for everything they do not do
// themselves. Needs the standard libraries open. Does nothing on PUC Lua.
void zoLuaInstallFastPath(lua_State* L);
