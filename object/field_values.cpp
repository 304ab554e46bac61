// Reading and writing an object's declared fields for the C metamethods and
// constructors: plain values (numbers, booleans, strings) through their
// accessors, enums by name, object fields with the reference that keeps the
// value alive; and the setters' pending errors.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "object/binding.h"
#include "object/binding_internal.h"

using namespace zobind;

// --- Field values -------------------------------------------------------------

extern "C" int zo_field_error_pending = 0;
static char field_error[256];

void zoFieldError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(field_error, sizeof field_error, format, args);
  va_end(args);
  zo_field_error_pending = 1;
}

void zoLuaRaiseFieldError(lua_State* L) {
  if (!zo_field_error_pending) return;
  zo_field_error_pending = 0;
  luaL_error(L, "%s", field_error);
}

static void (*check_assignment)(lua_State* L, int owner, int value) = nullptr;

void zoLuaSetAssignmentCheck(void (*check)(lua_State* L, int owner, int value)) { check_assignment = check; }

namespace zobind {


void push_plain_field(lua_State* L, ZOObject* o, const ZOFieldInfo* info) {
  switch (info->kind) {
    case ZO_KIND_FLOAT:
      lua_pushnumber(L, info->getter.f(o));
      break;
    case ZO_KIND_INT:
      lua_pushinteger(L, info->getter.i(o));
      break;
    case ZO_KIND_BOOL:
      lua_pushboolean(L, info->getter.b(o));
      break;
    default: {
      const char* text = info->getter.s(o);
      if (text)
        lua_pushstring(L, text);
      else
        lua_pushnil(L);
    }
  }
}

// The number at `value` for the field named at `key`, else Lua's standard
// argument error naming the field, the same on every VM (a library check
// would name the metamethod, or nothing): "bad argument #3 to 'vx' (number
// expected, got string)". `arg` is the value's position among the script's
// arguments: 3 in an assignment, the constructor argument that gave it.
static lua_Number field_number(lua_State* L, int key, int value, int arg) {
  if (lua_isnumber(L, value)) return lua_tonumber(L, value);
  luaL_error(L, "bad argument #%d to '%s' (number expected, got %s)", arg, lua_tostring(L, key),
             luaL_typename(L, value));
  return 0;
}

// `arg`: the value's argument position for error messages, when it is not
// `value` itself.
void set_plain_field(lua_State* L, ZOObject* o, const ZOFieldInfo* info, int key, int value, int arg) {
  if (!info->setter.any) luaL_error(L, "Attempt to set readonly field '%s'", lua_tostring(L, key));
  if (!arg) arg = value;
  switch (info->kind) {
    case ZO_KIND_FLOAT:
      info->setter.f(o, static_cast<float>(field_number(L, key, value, arg)));
      break;
    case ZO_KIND_INT:
      // As luaL_checkinteger converts.
      info->setter.i(o, static_cast<int>(static_cast<lua_Integer>(field_number(L, key, value, arg))));
      break;
    case ZO_KIND_BOOL:
      info->setter.b(o, lua_toboolean(L, value));
      break;
    default:
      info->setter.s(o, lua_isstring(L, value) ? lua_tostring(L, value) : nullptr);
  }
  zoLuaRaiseFieldError(L);
}

// Pushes the value of a data field of the object at `obj`, whose metatable
// is at `mt`, the field's name at `key`.
void push_field(lua_State* L, int obj, int mt, const ZOFieldInfo* info, int key) {
  ZOObject* o = static_cast<ZOObject*>(lua_touserdata(L, obj));
  if (is_plain(info)) return push_plain_field(L, o, info);
  switch (info->kind) {
    case ZO_KIND_ENUM:
      lua_pushlightuserdata(L, const_cast<ZOFieldInfo*>(info));
      lua_rawget(L, mt);
      if (lua_istable(L, -1)) {  // a script can remove it from the metatable
        lua_rawgeti(L, -1, info->getter.i(o) + 1);
        lua_remove(L, -2);
      }
      break;
    case ZO_KIND_OBJECT:
      lua_getfenv(L, obj);
      lua_pushvalue(L, key);
      lua_rawget(L, -2);
      lua_remove(L, -2);
      break;
    default:
      lua_pushnil(L);
  }
}

static std::string value_text(lua_State* L, int index) {
  if (lua_isstring(L, index)) return lua_tostring(L, index);
  if (lua_isboolean(L, index)) return lua_toboolean(L, index) ? "true" : "false";
  return luaL_typename(L, index);
}

void set_field(lua_State* L, int obj, int mt, const ZOFieldInfo* info, int key, int value, int arg) {
  ZOObject* o = static_cast<ZOObject*>(lua_touserdata(L, obj));
  if (is_plain(info)) return set_plain_field(L, o, info, key, value, arg);
  const char* name = lua_tostring(L, key);
  if (!info->setter.any) luaL_error(L, "Attempt to set readonly field '%s'", name);
  switch (info->kind) {
    case ZO_KIND_ENUM: {
      // Only names are accepted: the table's numeric keys map values to names.
      int found = 0, v = 0;
      if (lua_type(L, value) == LUA_TSTRING) {
        lua_pushlightuserdata(L, const_cast<ZOFieldInfo*>(info));
        lua_rawget(L, mt);
        if (!lua_istable(L, -1)) {  // removed by a script: no name matches
          lua_pop(L, 1);
          lua_newtable(L);
        }
        lua_pushvalue(L, value);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TNUMBER) {
          found = 1;
          v = static_cast<int>(lua_tointeger(L, -1));
        }
        lua_pop(L, 2);
      }
      if (!found) luaL_error(L, "Invalid value for field '%s': '%s'", name, value_text(L, value).c_str());
      info->setter.i(o, v);
      zoLuaRaiseFieldError(L);
      break;
    }
    case ZO_KIND_OBJECT: {
      ZOObject* target = nullptr;
      if (!lua_isnil(L, value)) {
        if (!lua_isuserdata(L, value)) luaL_error(L, "Attempt to assign non-userdata value to field '%s'", name);
        if (!lua_getmetatable(L, value))
          luaL_error(L, "Field '%s' expects a value of type '%s' (value has no metatable)", name,
                     info->value_type->lua_name);
        lua_pop(L, 1);
        if (!zoLuaIsType(L, value, info->value_type))
          luaL_error(L, "Field '%s' expects a value of type '%s'", name, info->value_type->lua_name);
        target = static_cast<ZOObject*>(lua_touserdata(L, value));
        if (check_assignment) check_assignment(L, obj, value);
      }
      info->setter.o(o, target);
      zoLuaRaiseFieldError(L);
      lua_getfenv(L, obj);
      lua_pushvalue(L, key);
      lua_pushvalue(L, value);
      lua_rawset(L, -3);
      lua_pop(L, 1);
      break;
    }
    default:
      break;
  }
}

}  // namespace zobind

