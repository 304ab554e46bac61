#include "input/poll.h"

#include <cstring>
#include <string>

#include "base/util.h"
#include "input/entry.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "render/screen.h"

// zo.IsKeyDown(name): name as in a key event's `key` field.
int zo_IsKeyDown(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoLuaExpectString(L, 1, "Expecting a string argument");
  size_t length = 0;
  const char* name = lua_tolstring(L, 1, &length);
  // No key's name holds a zero byte: "A\0B" is no name, not "A". And
  // "unknown" stands for many keys at once: no answer can be right.
  ZOKey key = strlen(name) == length ? zoKeyFromName(name) : ZO_KEY_UNKNOWN;
  if (key == ZO_KEY_UNKNOWN)
    return luaL_error(L, "Unknown key: %s", zoEscapeZeroBytes(std::string(name, length)).c_str());
  lua_pushboolean(L, zoIsKeyDown(key));
  return 1;
}

// zo.IsMouseDown(button): 1 left, 2 right, 3 middle, up to 8.
int zo_IsMouseDown(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  lua_Integer button = zoArgInteger(L, 1);
  if (button < 1 || button > 8) return luaL_error(L, "Mouse button must be 1-8");
  lua_pushboolean(L, zoIsMouseDown(static_cast<int>(button)));
  return 1;
}

// zo.MousePosition() -> x, y in world coordinates, mapped with the viewport
// in force now, like the positions of the events built now.
int zo_MousePosition(lua_State* L) {
  float x, y;
  zoMousePixelPosition(&x, &y);
  lua_pushnumber(L, zoGetViewPortX(x));
  lua_pushnumber(L, zoGetViewPortY(y));
  return 2;
}

ZO_FUNCTION(IsKeyDown, zo_IsKeyDown);
ZO_FUNCTION(IsMouseDown, zo_IsMouseDown);
ZO_FUNCTION(MousePosition, zo_MousePosition);
