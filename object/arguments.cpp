#include "object/arguments.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void zoArgError(lua_State* L, int arg, const char* format, ...) {
  // Formatted here rather than by lua_pushvfstring, which knows no %g.
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  luaL_argerror(L, arg, message);
  abort();  // luaL_argerror does not return
}

// The value on top of the stack as a number, else the type error; `what`
// names the value for the message ("element 4: ", "field 'x': " or "").
static double top_number(lua_State* L, int arg, const char* what) {
  if (!lua_isnumber(L, -1)) zoArgError(L, arg, "%snumber expected, got %s", what, luaL_typename(L, -1));
  const double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

double zoArgNumber(lua_State* L, int arg) {
  if (!lua_isnumber(L, arg)) zoArgError(L, arg, "number expected, got %s", luaL_typename(L, arg));
  return lua_tonumber(L, arg);
}

double zoArgOptNumber(lua_State* L, int arg, double fallback) {
  return lua_isnoneornil(L, arg) ? fallback : zoArgNumber(L, arg);
}

lua_Integer zoArgInteger(lua_State* L, int arg) {
  if (!lua_isnumber(L, arg)) zoArgError(L, arg, "number expected, got %s", luaL_typename(L, arg));
  return lua_tointeger(L, arg);
}

lua_Integer zoArgOptInteger(lua_State* L, int arg, lua_Integer fallback) {
  return lua_isnoneornil(L, arg) ? fallback : zoArgInteger(L, arg);
}

double zoArgNumberIn(lua_State* L, int arg, double limit, double factor) {
  const double v = zoArgNumber(L, arg) * factor;
  if (!zoInRange(v, limit)) zoArgError(L, arg, "number out of range");
  return v;
}

int zoArgArray(lua_State* L, int arg, const char* not_table) {
  if (!lua_istable(L, arg)) luaL_error(L, "%s", not_table);
  return static_cast<int>(lua_objlen(L, arg));
}

double zoArgElement(lua_State* L, int arg, int index) {
  lua_rawgeti(L, arg, index);
  if (!lua_isnumber(L, -1))
    zoArgError(L, arg, "element %d: number expected, got %s", index, luaL_typename(L, -1));
  const double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

double zoArgElementIn(lua_State* L, int arg, int index, double limit, double factor) {
  const double v = zoArgElement(L, arg, index) * factor;
  if (!zoInRange(v, limit)) zoArgError(L, arg, "element %d: number out of range", index);
  return v;
}

// Pushes options[key] and returns true, or leaves the stack as it was and
// returns false when the value is nil.
static bool push_option(lua_State* L, int arg, const char* key) {
  lua_getfield(L, arg, key);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

double zoArgOptionNumber(lua_State* L, int arg, const char* key, double fallback) {
  if (!push_option(L, arg, key)) return fallback;
  char what[96];
  snprintf(what, sizeof what, "field '%s': ", key);
  return top_number(L, arg, what);
}

double zoArgOptionNumberIn(lua_State* L, int arg, const char* key, double fallback, double limit, double factor,
                           bool non_negative) {
  if (!push_option(L, arg, key)) return fallback;
  char what[96];
  snprintf(what, sizeof what, "field '%s': ", key);
  const double given = top_number(L, arg, what), v = given * factor;
  if (!std::isfinite(given) || !zoInRange(v, limit)) zoArgError(L, arg, "field '%s': number out of range", key);
  if (non_negative && v < 0) zoArgError(L, arg, "field '%s': number must not be negative", key);
  return v;
}

lua_Integer zoArgOptionInteger(lua_State* L, int arg, const char* key, lua_Integer fallback) {
  if (!push_option(L, arg, key)) return fallback;
  if (!lua_isnumber(L, -1)) zoArgError(L, arg, "field '%s': number expected, got %s", key, luaL_typename(L, -1));
  const lua_Integer v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return v;
}

bool zoArgOptionBool(lua_State* L, int arg, const char* key, bool fallback) {
  if (!push_option(L, arg, key)) return fallback;
  const bool v = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return v;
}
