// Script numbers on their way into Box2D, read and checked in one place.
//
// Box2D computes in single precision and stops the process (a failed
// assertion) on values it cannot use: a body definition that is not finite,
// a body whose rotational inertia comes out non-positive, and, inside a step,
// any velocity that has overflowed to infinity, which turns positions into
// NaN before its continuous collision asserts on them. So every number a
// script hands to a world, body or fixture is checked on the way in against
// the limits below: wide enough for any game, narrow enough that no product
// Box2D forms from them in a step overflows. The tightest such product is a
// contact's impulse times its lever arm: mass x restitution x (speed + angular
// speed x lever arm) x lever arm stays below 1e37 with these limits.
//
// All limits are in Box2D units (after the world's scale) and radians.
#pragma once

#include <lua.hpp>

#include <cmath>

// Shapes' own coordinates (vertices, circle centres and radii: the lever arms
// of every contact), linear and angular speeds, gravity and accelerations.
constexpr double kZOB2Local = 1e6;
// Positions in the world (bodies, ray ends, force points), angles and damping,
// which Box2D only ever adds to, compares or takes sines of.
constexpr double kZOB2Position = 1e12;
// Restitution (1 keeps all speed) and friction.
constexpr double kZOB2Restitution = 1e4;
// A dynamic body's mass, when not 0, lies between the inverse of this and this.
constexpr double kZOB2Mass = 1e14;
// The smallest rotational inertia about the centre of mass, when not 0.
constexpr double kZOB2Inertia = 1e-24;
// A step's dt, when positive, lies between these (seconds): shorter steps let
// Box2D's speed limit (one step moves a body at most 2 units) grow past the
// speeds above, longer ones add more than they allow in one step.
constexpr double kZOB2ShortestStep = 1e-6;
constexpr double kZOB2LongestStep = 10;

// |v| <= limit, and false for NaN.
inline bool zoB2InRange(double v, double limit) { return std::fabs(v) <= limit; }

// Argument `arg` (Lua's number check) times `factor` (1 / scale for lengths,
// degrees to radians for angles). Raises "bad argument #n to 'f' (number out
// of range)" when the result is beyond `limit` or not finite: the position is
// the one the caller wrote, a method's receiver discounted.
inline float zoB2Arg(lua_State* L, int arg, double limit, double factor = 1) {
  const double v = luaL_checknumber(L, arg) * factor;
  if (!zoB2InRange(v, limit)) luaL_argerror(L, arg, "number out of range");
  return static_cast<float>(v);
}

// Element `index` (1-based, raw) of the array argument `arg`, times `factor`,
// checked like zoB2Arg; the message names the element ("number expected at
// index 3, got string", "number out of range at index 3").
inline float zoB2Element(lua_State* L, int arg, int index, double limit, double factor = 1) {
  lua_rawgeti(L, arg, index);
  if (!lua_isnumber(L, -1)) {
    const char* message = lua_pushfstring(L, "number expected at index %d, got %s", index, luaL_typename(L, -1));
    luaL_argerror(L, arg, message);
  }
  const double v = lua_tonumber(L, -1) * factor;
  lua_pop(L, 1);
  if (!zoB2InRange(v, limit)) luaL_argerror(L, arg, lua_pushfstring(L, "number out of range at index %d", index));
  return static_cast<float>(v);
}

// Options tables (body settings, fixture attributes). The value under `key`
// of the table at `table` (an absolute index) times `factor`, or `fallback`
// when it is nil. Errors name the table's kind and the key: "<what> '<key>'
// must be a number", "... must be a finite number", "... must not be
// negative" (when `non_negative`), "... is out of range".
inline float zoB2Field(lua_State* L, int table, const char* what, const char* key, float fallback, double limit,
                       double factor = 1, bool non_negative = false) {
  lua_getfield(L, table, key);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return fallback;
  }
  if (!lua_isnumber(L, -1)) luaL_error(L, "%s '%s' must be a number, got %s", what, key, luaL_typename(L, -1));
  const double given = lua_tonumber(L, -1), v = given * factor;
  lua_pop(L, 1);
  if (!std::isfinite(given)) luaL_error(L, "%s '%s' must be a finite number", what, key);
  if (non_negative && v < 0) luaL_error(L, "%s '%s' must not be negative", what, key);
  if (!zoB2InRange(v, limit)) luaL_error(L, "%s '%s' is out of range", what, key);
  return static_cast<float>(v);
}

// An integer under `key` (truncated toward zero, as Lua converts numbers to
// integers), or `fallback` when nil; anything but a number raises "<what>
// '<key>' must be a number, got <type>".
inline lua_Integer zoB2IntegerField(lua_State* L, int table, const char* what, const char* key,
                                    lua_Integer fallback) {
  lua_getfield(L, table, key);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return fallback;
  }
  if (!lua_isnumber(L, -1)) luaL_error(L, "%s '%s' must be a number, got %s", what, key, luaL_typename(L, -1));
  const lua_Integer v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return v;
}
