// Helpers shared by every script-library entry.
#pragma once

#include <lua.hpp>

// Raises "Expecting at least %d args, got %d." when fewer than `n` arguments
// were passed.
void zoLuaCheckNArgs(lua_State* L, int n);
// The string (or number, as text) at `index`, else raises `message`.
const char* zoLuaExpectString(lua_State* L, int index, const char* message);
