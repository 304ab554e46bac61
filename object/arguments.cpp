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

// What a number read names in its messages: the argument itself, one of its
// elements or one of its fields. The prefix is only formatted for a message,
// so reading thousands of elements formats nothing.
struct Where {
  int index = 0;              // an element, when positive
  const char* key = nullptr;  // a field, when not null
};

static void prefix(const Where& w, char* out, size_t size) {
  if (w.key)
    snprintf(out, size, "field '%s': ", w.key);
  else if (w.index > 0)
    snprintf(out, size, "element %d: ", w.index);
  else
    out[0] = '\0';
}

// The value at stack index `at` as a number, else "<what>number expected,
// got <type>" raised against argument `arg`. Every number read here passes
// this one test.
static double number_at(lua_State* L, int arg, int at, const Where& w) {
  if (!lua_isnumber(L, at)) {
    char what[96];
    prefix(w, what, sizeof what);
    zoArgError(L, arg, "%snumber expected, got %s", what, luaL_typename(L, at));
  }
  return lua_tonumber(L, at);
}

// `given` times `factor`, else "<what>number out of range" (or "<what>number
// must not be negative" when `non_negative`): the one range test.
static double in_range(lua_State* L, int arg, double given, double limit, double factor, bool non_negative,
                       const Where& w) {
  const double v = given * factor;
  if (!zoInRange(v, limit) || (non_negative && v < 0)) {
    char what[96];
    prefix(w, what, sizeof what);
    zoArgError(L, arg, "%snumber %s", what, zoInRange(v, limit) ? "must not be negative" : "out of range");
  }
  return v;
}

// The number on top of the stack, popped.
static double pop_number(lua_State* L, int arg, const Where& w) {
  const double v = number_at(L, arg, -1, w);
  lua_pop(L, 1);
  return v;
}

double zoArgNumber(lua_State* L, int arg) { return number_at(L, arg, arg, Where{}); }

double zoArgOptNumber(lua_State* L, int arg, double fallback) {
  return lua_isnoneornil(L, arg) ? fallback : zoArgNumber(L, arg);
}

lua_Integer zoArgInteger(lua_State* L, int arg) {
  number_at(L, arg, arg, Where{});
  return lua_tointeger(L, arg);
}

lua_Integer zoArgOptInteger(lua_State* L, int arg, lua_Integer fallback) {
  return lua_isnoneornil(L, arg) ? fallback : zoArgInteger(L, arg);
}

double zoArgNumberIn(lua_State* L, int arg, double limit, double factor) {
  return in_range(L, arg, zoArgNumber(L, arg), limit, factor, false, Where{});
}

int zoArgArray(lua_State* L, int arg, const char* not_table) {
  if (!lua_istable(L, arg)) luaL_error(L, "%s", not_table);
  return static_cast<int>(lua_objlen(L, arg));
}

double zoArgElement(lua_State* L, int arg, int index) {
  lua_rawgeti(L, arg, index);
  return pop_number(L, arg, Where{index, nullptr});
}

double zoArgElementIn(lua_State* L, int arg, int index, double limit, double factor) {
  return in_range(L, arg, zoArgElement(L, arg, index), limit, factor, false, Where{index, nullptr});
}

bool zoArgPushOption(lua_State* L, int arg, const char* key) {
  lua_getfield(L, arg, key);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

double zoArgOptionNumberIn(lua_State* L, int arg, const char* key, double fallback, double limit, double factor,
                           bool non_negative) {
  if (!zoArgPushOption(L, arg, key)) return fallback;
  const Where w{0, key};
  return in_range(L, arg, pop_number(L, arg, w), limit, factor, non_negative, w);
}

lua_Integer zoArgOptionInteger(lua_State* L, int arg, const char* key, lua_Integer fallback) {
  if (!zoArgPushOption(L, arg, key)) return fallback;
  number_at(L, arg, -1, Where{0, key});
  const lua_Integer v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return v;
}

bool zoArgOptionBool(lua_State* L, int arg, const char* key, bool fallback) {
  if (!zoArgPushOption(L, arg, key)) return fallback;
  const bool v = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return v;
}
