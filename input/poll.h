// Keys, mouse buttons and the pointer, asked for instead of followed
// through handlers. The state is what the events delivered so far say.
#pragma once

#include <lua.hpp>

int zo_IsKeyDown(lua_State* L);
int zo_IsMouseDown(lua_State* L);
int zo_MousePosition(lua_State* L);
