// The global functions `import` and `log` and the library table `zo`.
#pragma once

#include <lua.hpp>

void zoLuaOpenLibrary(lua_State* L);
