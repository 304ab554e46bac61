// JSON text to Lua values and back, working directly on the Lua stack.
#pragma once

#include <lua.hpp>

// Arrays and objects nested deeper than this are refused by both directions:
// the reader reports a positioned error and the writer raises one, instead of
// exhausting the Lua or the C stack.
constexpr int kMaxJSONDepth = 1000;

// zo.FromJSON(text): the value, or nil and "line:column: reason".
int zo_FromJSON(lua_State* L);
// zo.ToJSON(value): compact JSON text. A table that contains itself raises
// an error naming where.
int zo_ToJSON(lua_State* L);
