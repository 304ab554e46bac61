// Reading a script-library entry's arguments: the engine's counterpart of
// Lua's auxiliary library, used by every subsystem.
//
//   float dt = zoArgNumber(L, 2);                        // world:Step(dt)
//   lua_Integer n = zoArgOptInteger(L, 3, 8);
//   int length = zoArgArray(L, 2, "Expecting an array in second argument");
//   double x = zoArgElement(L, 2, 1);                    // vertices[1]
//   double damping = zoArgOptionNumberIn(L, 2, "damping", 0, limit, 1, true);  // world:Body{damping = 2}
//
// Every fault found here is raised by zoArgError, so every message has one
// form, "bad argument #<n> to '<function>' (<what is wrong>)":
//
//   (number expected, got string)                     the argument itself
//   (element 4: number expected, got string)          an element of an array argument
//   (field 'density': number expected, got string)    a setting of an options table
//
// with "number out of range" and "number must not be negative" for numbers
// that the caller restricts. <n> is the position the script wrote: when the
// call used the colon (body:Polygon{...}), the receiver is not counted, as
// luaL_argerror counts.
#pragma once

#include <lua.hpp>

#include <cmath>

// Raises "bad argument #<arg> to '<function>' (<message>)", the message
// printf-style. Never returns. Must be called from the C function that
// received the argument (the function's name and the colon are read from
// the call in progress).
[[noreturn]] void zoArgError(lua_State* L, int arg, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The absolute form of a stack index (pseudo-indices and positive indices
// unchanged), for helpers that push before they read.
inline int zoAbsIndex(lua_State* L, int index) {
  return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// |v| <= limit, false for NaN.
inline bool zoInRange(double v, double limit) { return std::fabs(v) <= limit; }

// --- Numbers ---------------------------------------------------------------------
// As Lua converts: a string that reads as a number is one. Integers are
// truncated toward zero.

double zoArgNumber(lua_State* L, int arg);
// The same in single precision, as most of the engine keeps numbers.
inline float zoArgFloat(lua_State* L, int arg) { return static_cast<float>(zoArgNumber(L, arg)); }
// `fallback` when the argument is absent or nil.
double zoArgOptNumber(lua_State* L, int arg, double fallback);
lua_Integer zoArgInteger(lua_State* L, int arg);
lua_Integer zoArgOptInteger(lua_State* L, int arg, lua_Integer fallback);
// The argument times `factor` (a unit conversion), refused with "number out
// of range" when the product is beyond `limit` or not finite.
double zoArgNumberIn(lua_State* L, int arg, double limit, double factor = 1);

// --- Arrays ----------------------------------------------------------------------
// Read raw (no metamethods), one-based.

// The raw length of the table at `arg`; anything else raises `not_table`,
// the entry's own text, as a plain error.
int zoArgArray(lua_State* L, int arg, const char* not_table);
// Element `index` of the array at `arg`: "element <index>: number expected,
// got <type>".
double zoArgElement(lua_State* L, int arg, int index);
// The element times `factor`: "element <index>: number out of range" when
// beyond `limit` or not finite.
double zoArgElementIn(lua_State* L, int arg, int index, double limit, double factor = 1);

// --- Options tables --------------------------------------------------------------
// A table of named settings at `arg` (body settings, fixture attributes); a
// key whose value is nil keeps `fallback`. Read with ordinary indexing.

// Pushes options[key] and returns true, or leaves the stack as it was and
// returns false when the value is nil: for settings that are not numbers.
bool zoArgPushOption(lua_State* L, int arg, const char* key);
// The value times `factor`: "field '<key>': number expected, got <type>",
// "field '<key>': number out of range" beyond `limit` or when not finite,
// "field '<key>': number must not be negative" when `non_negative` and it is.
double zoArgOptionNumberIn(lua_State* L, int arg, const char* key, double fallback, double limit,
                           double factor = 1, bool non_negative = false);
lua_Integer zoArgOptionInteger(lua_State* L, int arg, const char* key, lua_Integer fallback);
// Lua truth of the value, `fallback` when nil.
bool zoArgOptionBool(lua_State* L, int arg, const char* key, bool fallback);
