#include "object/binding.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/util.h"
#include "object/arguments.h"

ZO_TYPE(ZOObject, "zo.Object", nullptr);

int zoLuaCheckNArgs(lua_State* L, int n) {
  int got = lua_gettop(L);
  if (got < n) luaL_error(L, "Expecting at least %d args, got %d.", n, got);
  return got;
}

const char* zoLuaExpectString(lua_State* L, int index, const char* message) {
  if (!lua_isstring(L, index)) luaL_error(L, "%s", message);
  return lua_tostring(L, index);
}

// --- Type tests and allocation ---------------------------------------------

// What a finalised object of a type derived from stand_in_base becomes, and
// the virtual table pointer that marks it; objects of other types keep a
// null one.
static const ZOTypeDef* stand_in_base = nullptr;
static void (*stand_in_finalising)(ZOObject*) = nullptr;
static void (*stand_in_make)(void*) = nullptr;
static const void* stand_in_vptr = nullptr;

void zoLuaSetDestroyedStandIn(const ZOTypeDef* base, void (*finalising)(ZOObject*), void (*make)(void*),
                              size_t size) {
  stand_in_base = base;
  stand_in_finalising = finalising;
  stand_in_make = make;
  // Build one to learn the pointer that tells a stand-in from an object.
  void* memory = ::operator new(size);
  make(memory);
  stand_in_vptr = *static_cast<void**>(memory);
  ::operator delete(memory);
}

// An object whose finaliser has run: its memory stays with its userdata until
// the collector frees it, but no longer holds an object.
static bool destroyed(const void* memory) {
  const void* vptr = *static_cast<const void* const*>(memory);
  return vptr == nullptr || vptr == stand_in_vptr;
}

bool zoIsDestroyed(const ZOObject* o) { return destroyed(o); }

const void* zoLuaDestroyedStandInMark() { return stand_in_vptr; }

static void destroyed_error(lua_State* L, int index) {
  luaL_error(L, "The object at position %d has been destroyed", index);
}

// The metatables of the current state, by address, each with its type and
// the type's ancestors: every argument check asks whether a value is of a
// type, and this answers without a table look-up. Filled when the
// metatables are built and emptied when their state closes; a metatable it
// does not know is tested through its entries.
namespace {
constexpr int kKnownSlots = 256;  // a power of two, well over twice the types
constexpr int kMaxDepth = 8;
struct KnownMetatable {
  const void* metatable;
  const ZOTypeDef* lineage[kMaxDepth];  // the type, then its ancestors
};
KnownMetatable known[kKnownSlots];

size_t known_slot(const void* metatable) {
  return (reinterpret_cast<uintptr_t>(metatable) >> 4) & (kKnownSlots - 1);
}

const KnownMetatable* find_known(const void* metatable) {
  for (size_t i = known_slot(metatable); known[i].metatable; i = (i + 1) & (kKnownSlots - 1))
    if (known[i].metatable == metatable) return &known[i];
  return nullptr;
}

int forget_known(lua_State*) {
  for (KnownMetatable& k : known) k = KnownMetatable{};
  return 0;
}
}  // namespace

// Only a full userdata can be an object: a table may carry an engine
// metatable too (setmetatable({}, zo_metatables["zo.Wrap"])).
bool zoLuaIsType(lua_State* L, int index, const ZOTypeDef* def) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  if (const KnownMetatable* k = find_known(lua_topointer(L, -1))) {
    lua_pop(L, 1);
    for (const ZOTypeDef* t : k->lineage)
      if (t == def) return true;
    return false;
  }
  lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
  lua_rawget(L, -2);
  bool is = lua_toboolean(L, -1);
  lua_pop(L, 2);
  return is;
}

ZOObject* zoLuaExpectType(lua_State* L, int index, const ZOTypeDef* def) {
  if (!zoLuaIsType(L, index, def))
    luaL_error(L, "Expecting a value of type %s at position %d", def->lua_name, index);
  void* memory = lua_touserdata(L, index);
  if (destroyed(memory)) destroyed_error(L, index);
  return static_cast<ZOObject*>(memory);
}

void* zoLuaAllocUserData(lua_State* L, const ZOTypeDef* def) {
  void* memory = lua_newuserdata(L, def->size);
  memset(memory, 0, def->size);
  lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
  lua_newtable(L);
  lua_setfenv(L, -2);
  return memory;
}

// Raises the type error unless the value at `index` is a full userdata whose
// metatable is the one at `mt`: metamethods can be called by scripts (through
// getmetatable) with any value, and must not take a file handle or a proxy
// for an engine object.
// Leaves the metatable on the stack (callers index the stack from its top
// or from its bottom).
static void check_receiver(lua_State* L, int index, int mt) {
  if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index) && lua_rawequal(L, -1, mt)) return;
  lua_getfield(L, mt, "type");
  luaL_error(L, "Expecting a value of type %s at position %d", lua_tostring(L, -1), index);
}

// The object at 1, after the checks of check_receiver.
static ZOObject* receiver(lua_State* L, int mt) {
  check_receiver(L, 1, mt);
  ZOObject* o = static_cast<ZOObject*>(lua_touserdata(L, 1));
  if (destroyed(o)) destroyed_error(L, 1);
  return o;
}

// The field that the metatable entry at `entry` stands for, or null when the
// entry is no field (a light userdata a script put there, say).
static const ZOFieldInfo* field_entry(lua_State* L, int entry) {
  return lua_type(L, entry) == LUA_TLIGHTUSERDATA ? zoFieldInfoAt(lua_touserdata(L, entry)) : nullptr;
}

// Raises the type error unless the object at `obj` has the field `info`: a
// script may copy one type's field entry into another type's metatable,
// whose objects the field's accessors must never see. `position`: the
// object's argument position, 0 for an object down a wrap chain.
static void check_field_owner(lua_State* L, int obj, const ZOFieldInfo* info, int position) {
  if (zoLuaIsType(L, obj, info->owner)) return;
  if (position)
    luaL_error(L, "Expecting a value of type %s at position %d", info->owner->lua_name, position);
  luaL_error(L, "Expecting a value of type %s down the wrap chain", info->owner->lua_name);
}

static int gc_func(lua_State* L) {
  if (!zoLuaIsType(L, 1, &ZOObject_type_def))
    return luaL_error(L, "Expecting a value of type %s at position %d", ZOObject_type_def.lua_name, 1);
  void* memory = lua_touserdata(L, 1);
  // Memory that was allocated but never constructed (an error came between)
  // still holds zeros where the object's virtual table pointer would be.
  if (!destroyed(memory)) {
    auto* o = static_cast<ZOObject*>(memory);
    const bool stand_in = stand_in_base && zoLuaIsType(L, 1, stand_in_base);
    if (stand_in) stand_in_finalising(o);
    o->~ZOObject();
    *static_cast<void**>(memory) = nullptr;
    if (stand_in) stand_in_make(memory);
  }
  // A weak-keyed table can still hand the userdata to a script until the
  // next collection, and a script may have called the finaliser by hand:
  // without its metatable it is no longer taken for an engine object.
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  return 0;
}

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

// The type whose instances forward what they lack down a chain, and where
// their forward caches sit; none until the scene graph registers its wrap node.
static const ZOTypeDef* forwarding_type = nullptr;
static size_t forward_cache_offset = 0, forwarding_child_offset = 0;

void zoLuaSetForwardingType(const ZOTypeDef* def, size_t cache_offset, size_t child_offset) {
  forwarding_type = def;
  forward_cache_offset = cache_offset;
  forwarding_child_offset = child_offset;
}

size_t zoLuaForwardCacheOffset() { return forward_cache_offset; }
size_t zoLuaForwardingChildOffset() { return forwarding_child_offset; }

static void (*check_assignment)(lua_State* L, int owner, int value) = nullptr;

void zoLuaSetAssignmentCheck(void (*check)(lua_State* L, int owner, int value)) { check_assignment = check; }

static bool is_wrap(lua_State* L, int index) {
  return forwarding_type && zoLuaIsType(L, index, forwarding_type);
}

static ZOForwardCache& forward_cache(ZOObject* o) {
  return *reinterpret_cast<ZOForwardCache*>(reinterpret_cast<char*>(o) + forward_cache_offset);
}

// Pushes the wrap node's child if it has one, else returns false.
static bool push_child(lua_State* L, int wrap) {
  lua_getfenv(L, wrap);
  lua_getfield(L, -1, "child");
  lua_remove(L, -2);
  if (lua_isuserdata(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// Fields whose value lives in the object alone: reading and writing them
// needs neither the object's userdata nor its metatable.
static bool is_plain(const ZOFieldInfo* info) {
  return info->kind == ZO_KIND_FLOAT || info->kind == ZO_KIND_INT || info->kind == ZO_KIND_BOOL ||
         info->kind == ZO_KIND_STRING;
}

static void push_plain_field(lua_State* L, ZOObject* o, const ZOFieldInfo* info) {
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
static void set_plain_field(lua_State* L, ZOObject* o, const ZOFieldInfo* info, int key, int value,
                            int arg = 0) {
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
static void push_field(lua_State* L, int obj, int mt, const ZOFieldInfo* info, int key) {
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

static void set_field(lua_State* L, int obj, int mt, const ZOFieldInfo* info, int key, int value, int arg = 0) {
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

// Calls the function in upvalue 1 with the object in upvalue 2 in place of
// the receiver: a child's method reached through a wrap node.
static int bound_method(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (lua_gettop(L) >= 2) {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_replace(L, 2);
  } else {
    lua_pushvalue(L, lua_upvalueindex(2));
  }
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// One step down a wrap chain, looking up the key at stack index 2: if the
// object at *current is a wrap node with a child, pushes the child, its
// metatable and the metatable's entry for the key, points *current and
// *child_mt at the first two and returns true.
// Raises when the child has been finalised (see zoIsDestroyed).
static bool next_in_chain(lua_State* L, int* current, int* child_mt) {
  if (!is_wrap(L, *current) || !push_child(L, *current)) return false;
  if (destroyed(lua_touserdata(L, -1))) luaL_error(L, "The object down the wrap chain has been destroyed");
  *current = lua_gettop(L);
  lua_getmetatable(L, *current);
  *child_mt = lua_gettop(L);
  lua_pushvalue(L, 2);
  lua_rawget(L, *child_mt);
  return true;
}

void zoLuaCheckClassOf(const ZOTypeDef* def, size_t size) {
  if (static_cast<size_t>(def->size) != size)
    zoAbort("zobinding", "An object of %zu bytes made as a %s, whose class has %d", size, def->lua_name, def->size);
}

unsigned zo_forward_generation = 1;

// An extra field stored on a wrap node is found before its chain, so the
// node's own caches (the field and the method it forwards to) may no longer
// hold. Nothing else depends on an object's extra fields: the walk down a
// chain looks only at the children's types, never at the extra fields of the
// wrap nodes it passes. So a game that tags engine objects in its loops
// (`other.tag = i`) leaves every other node's cache alone.
static void forget_forwards_of(lua_State* L, int index) {
  if (!is_wrap(L, index)) return;
  ZOForwardCache& c = forward_cache(static_cast<ZOObject*>(lua_touserdata(L, index)));
  c.generation = 0;
  c.method_generation = 0;
}

// Stores the value at 3 under the key at 2 in the environment table of the
// object at 1: an extra field, which reading finds before the wrap chain.
static int store_extra(lua_State* L) {
  forget_forwards_of(L, 1);
  lua_settop(L, 3);
  lua_getfenv(L, 1);
  lua_insert(L, 2);
  lua_rawset(L, 2);
  return 0;
}

// The strings that forward caches point at, kept alive so that their
// addresses are never reused by another string.
static char anchors_key;

// The forward cache of the wrap node `o` if it holds for `key` (the text of
// the string key at 2), or null.
static const ZOForwardCache* cached_forward(ZOObject* o, const char* key) {
  const ZOForwardCache& c = forward_cache(o);
  // The owner may have been finalised since (see zoIsDestroyed); the walk
  // down the chain then says so.
  return c.generation == zo_forward_generation && c.key == key && !destroyed(c.owner) ? &c : nullptr;
}

// Remembers that the string key at 2, not found on the wrap node at 1 nor
// among its extra fields, names the plain field `info` of `owner` down its
// chain.
// Keeps the string key at 2 alive for good, so that its text's address stays
// its own; false for a key that is not a string.
static bool anchor_key(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return false;
  lua_pushlightuserdata(L, &anchors_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &anchors_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushvalue(L, 2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return true;
}

static void remember_forward(lua_State* L, ZOObject* o, ZOObject* owner, const ZOFieldInfo* info) {
  if (!is_plain(info) || !anchor_key(L)) return;
  ZOForwardCache& c = forward_cache(o);
  c.key = lua_tostring(L, 2);
  c.owner = owner;
  c.info = info;
  c.generation = zo_forward_generation;
}

// The method bound to a child that the wrap node at 1 last handed out is kept
// in its environment table under this key.
static char bound_method_key;

// Remembers the bound method on top of the stack as what the string key at 2
// names on the wrap node at 1 (whose extra fields do not have the key).
static void remember_bound_method(lua_State* L, ZOObject* o) {
  if (!anchor_key(L)) return;
  lua_getfenv(L, 1);
  lua_pushlightuserdata(L, &bound_method_key);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  ZOForwardCache& c = forward_cache(o);
  c.method_key = lua_tostring(L, 2);
  c.method_generation = zo_forward_generation;
}

// __index with the type's metatable as upvalue 1; `wrap` says whether the
// type is a wrap node.
template <bool wrap>
static int index_func(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const int found = lua_type(L, -1);
  // Methods and the like are the metatable's own: any receiver may see them.
  if (found != LUA_TLIGHTUSERDATA && found != LUA_TNIL) return 1;
  const ZOFieldInfo* info = field_entry(L, -1);
  if (found == LUA_TLIGHTUSERDATA && !info) return 1;
  const int mt = lua_upvalueindex(1);
  ZOObject* o = receiver(L, mt);
  if (info) {
    check_field_owner(L, 1, info, 1);
    if (is_plain(info))
      push_plain_field(L, o, info);
    else
      push_field(L, 1, mt, info, 2);
    return 1;
  }
  if (wrap && lua_type(L, 2) == LUA_TSTRING) {
    const char* key = lua_tostring(L, 2);
    if (const ZOForwardCache* c = cached_forward(o, key)) {
      push_plain_field(L, c->owner, c->info);
      return 1;
    }
    const ZOForwardCache& c = forward_cache(o);
    if (c.method_generation == zo_forward_generation && c.method_key == key) {
      lua_getfenv(L, 1);
      lua_pushlightuserdata(L, &bound_method_key);
      lua_rawget(L, -2);
      return 1;
    }
  }
  lua_settop(L, 2);

  lua_getfenv(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return 1;
  lua_settop(L, 2);
  if (!wrap) {
    lua_pushnil(L);
    return 1;
  }

  // Down the wrap chain: the first child whose type knows the name answers.
  for (int current = 1, child_mt; next_in_chain(L, &current, &child_mt);) {
    if (const ZOFieldInfo* info = field_entry(L, -1)) {
      check_field_owner(L, current, info, 0);
      push_field(L, current, child_mt, info, 2);
      remember_forward(L, o, static_cast<ZOObject*>(lua_touserdata(L, current)), info);
      return 1;
    }
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, current);
      lua_pushcclosure(L, bound_method, 2);
      remember_bound_method(L, o);
      return 1;
    }
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);
  }
  lua_pushnil(L);
  return 1;
}

// __newindex with the same upvalue as __index.
template <bool wrap>
static int newindex_func(lua_State* L) {
  const int mt = lua_upvalueindex(1);
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_rawget(L, mt);
  if (const ZOFieldInfo* info = field_entry(L, 4)) {  // only string keys map to fields
    ZOObject* o = receiver(L, mt);
    check_field_owner(L, 1, info, 1);
    if (is_plain(info))
      set_plain_field(L, o, info, 2, 3);
    else
      set_field(L, 1, mt, info, 2, 3);
    return 0;
  }
  ZOObject* o = receiver(L, mt);
  if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "Field not a string");
  if (!wrap) return store_extra(L);
  if (const ZOForwardCache* c = cached_forward(o, lua_tostring(L, 2))) {
    set_plain_field(L, c->owner, c->info, 2, 3);
    return 0;
  }

  for (int current = 1, child_mt; next_in_chain(L, &current, &child_mt);) {
    if (const ZOFieldInfo* info = field_entry(L, -1)) {
      check_field_owner(L, current, info, 0);
      ZOObject* owner = static_cast<ZOObject*>(lua_touserdata(L, current));
      set_field(L, current, child_mt, info, 2, 3);
      // A read would first look among the node's extra fields.
      lua_getfenv(L, 1);
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_isnil(L, -1)) remember_forward(L, o, owner, info);
      return 0;
    }
    lua_pop(L, 2);
  }
  return store_extra(L);
}

// --- Metatables and constructors ---------------------------------------------

// The chain from a type through its ancestors, nearest first.
static std::vector<int> ancestry(int type_index) {
  std::vector<int> chain;
  int count;
  zoTypeDefs(&count);
  for (int t = type_index; t >= 0; t = zoTypeParent(t)) {
    if (static_cast<int>(chain.size()) > count) break;  // a parent cycle; the registry refuses none
    chain.push_back(t);
  }
  return chain;
}

static void push_enum_table(lua_State* L, const ZOEnumVal* vals) {
  lua_newtable(L);
  for (const ZOEnumVal* v = vals; v && v->name; ++v) {
    lua_pushstring(L, v->name);
    lua_rawseti(L, -2, v->value + 1);
    lua_pushinteger(L, v->value);
    lua_setfield(L, -2, v->name);
  }
}

bool zoLuaIsWrapType(const ZOTypeDef* def) {
  for (int t : ancestry(zoTypeIndex(def)))
    if (forwarding_type && zoTypeDefAt(t) == forwarding_type) return true;
  return false;
}

static void build_metatable(lua_State* L, int type_index) {
  const ZOTypeDef* def = zoTypeDefAt(type_index);
  std::vector<int> chain = ancestry(type_index);
  lua_newtable(L);
  int mt = lua_gettop(L);
  const bool wrap = zoLuaIsWrapType(def);
  lua_pushvalue(L, mt);
  lua_pushcclosure(L, wrap ? index_func<true> : index_func<false>, 1);
  lua_setfield(L, mt, "__index");
  lua_pushvalue(L, mt);
  lua_pushcclosure(L, wrap ? newindex_func<true> : newindex_func<false>, 1);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, gc_func);
  lua_setfield(L, mt, "__gc");
  lua_pushstring(L, def->lua_name);
  lua_setfield(L, mt, "type");

  lua_newtable(L);
  for (int t : chain) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, zoTypeDefAt(t)->lua_name);
  }
  lua_setfield(L, mt, "is");
  for (int t : chain) {
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(zoTypeDefAt(t)));
    lua_pushboolean(L, 1);
    lua_rawset(L, mt);
  }

  std::vector<const char*> positional;
  std::vector<std::pair<const ZOFieldInfo*, const ZOEnumVal*>> enums;
  const int nfields = zoNumFieldDefs();
  for (int t : chain) {
    const char* class_name = zoTypeDefAt(t)->name;
    std::vector<const char*> own;
    for (int i = 0; i < nfields; ++i) {
      const ZOFieldDef* f = zoFieldDef(i);
      if (strcmp(f->type_name, class_name) != 0) continue;
      lua_getfield(L, mt, f->field_name);
      bool taken = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (taken) continue;  // a nearer type declared this name
      if (f->kind == ZO_KIND_METHOD)
        lua_pushcfunction(L, f->getter.method);
      else
        lua_pushlightuserdata(L, zoFieldInfo(i));
      lua_setfield(L, mt, f->field_name);
      if (f->kind == ZO_KIND_ENUM) enums.emplace_back(zoFieldInfo(i), f->enum_vals);
      if (f->kind != ZO_KIND_METHOD && f->setter.any && f->ctor_arg) own.push_back(f->field_name);
    }
    positional.insert(positional.begin(), own.begin(), own.end());
  }
  for (size_t i = 0; i < positional.size(); ++i) {
    lua_pushstring(L, positional[i]);
    lua_rawseti(L, mt, static_cast<int>(i + 1));
  }
  for (const auto& [info, vals] : enums) {
    lua_pushlightuserdata(L, const_cast<ZOFieldInfo*>(info));
    push_enum_table(L, vals);
    lua_rawset(L, mt);
  }

  lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
  lua_pushvalue(L, mt);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "zo_metatables");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "zo_metatables");
  }
  lua_pushvalue(L, mt);
  lua_setfield(L, -2, def->lua_name);
  lua_pop(L, 2);
}

// zo.X(...) for every type without a constructor of its own. Upvalue 1: the
// type definition, upvalue 2: its metatable.
static int default_constructor(lua_State* L) {
  const auto* def = static_cast<const ZOTypeDef*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int mt = lua_upvalueindex(2);
  const int n = lua_gettop(L);
  ZOObject* object = def->constructor(zoLuaAllocUserData(L, def));
  const int obj = n + 1;
  int i = 1;
  for (; i <= n && !lua_istable(L, i); ++i) {
    lua_rawgeti(L, mt, i);
    if (lua_isnil(L, -1)) return luaL_error(L, "Too many arguments to function '%s'", def->lua_name);
    int key = lua_gettop(L);
    lua_pushvalue(L, key);
    lua_rawget(L, mt);
    const ZOFieldInfo* info = field_entry(L, -1);
    if (!info) return luaL_error(L, "Invalid argument %d", i);
    check_field_owner(L, obj, info, n + 1);
    set_field(L, obj, mt, info, key, i);
    lua_settop(L, obj);
  }
  if (i <= n) {
    if (i != n) return luaL_error(L, "Invalid argument %d", i);
    for (lua_pushnil(L); lua_next(L, i);) {
      int value = lua_gettop(L), key = value - 1;
      if (lua_type(L, key) == LUA_TSTRING) {
        lua_pushvalue(L, key);
        lua_rawget(L, mt);
        if (const ZOFieldInfo* info = field_entry(L, -1)) {
          check_field_owner(L, obj, info, n + 1);
          set_field(L, obj, mt, info, key, value, i);
        }
      }
      lua_settop(L, key);
    }
  }
  object->init(L);
  lua_settop(L, obj);
  return 1;
}

static void install_constructor(lua_State* L, const ZOTypeDef* def) {
  std::string name = def->lua_name;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
    std::string part = name.substr(start, dot - start);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
  }
  lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "new");
  if (lua_isfunction(L, -1)) {
    lua_remove(L, -2);
  } else {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
    lua_insert(L, -2);
    lua_pushcclosure(L, default_constructor, 2);
  }
  lua_setfield(L, -2, name.substr(start).c_str());
  lua_pop(L, 1);
}

// Lists the metatable of every type in `known`, and leaves in the registry a
// userdata whose finaliser empties it again when the state closes (before
// the metatables' memory can be reused).
static void know_metatables(lua_State* L, int count) {
  forget_known(L);
  for (int i = 0; i < count; ++i) {
    // Types past these limits are tested through their metatables' entries.
    std::vector<int> chain = ancestry(i);
    if (chain.size() > static_cast<size_t>(kMaxDepth)) continue;
    if (2 * (i + 1) > kKnownSlots) break;
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(zoTypeDefAt(i)));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const void* metatable = lua_topointer(L, -1);
    lua_pop(L, 1);
    size_t slot = known_slot(metatable);
    while (known[slot].metatable) slot = (slot + 1) & (kKnownSlots - 1);
    known[slot].metatable = metatable;
    for (size_t d = 0; d < chain.size(); ++d) known[slot].lineage[d] = zoTypeDefAt(chain[d]);
  }
  lua_newuserdata(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, forget_known);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  luaL_ref(L, LUA_REGISTRYINDEX);
}

// The global zo_function_methods, script type name -> {method = zo function
// name}, from the ZO_FUNCTION_METHOD declarations, for the hierarchy script
// (which removes it once read).
static void publish_function_methods(lua_State* L) {
  int count;
  const ZOFunctionMethod* methods = zoFunctionMethods(&count);
  lua_newtable(L);
  for (int i = 0; i < count; ++i) {
    const char* type = methods[i].type->lua_name;
    lua_getfield(L, -1, type);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, type);
    }
    lua_pushstring(L, methods[i].function);
    lua_setfield(L, -2, methods[i].method);
    lua_pop(L, 1);
  }
  lua_setglobal(L, "zo_function_methods");
}

void zoLuaBuildMetatables(lua_State* L) {
  ++zo_forward_generation;  // caches of objects of an earlier state hold nothing
  zoSetupRegistries();
  int count;
  const ZOTypeDef* const* types = zoTypeDefs(&count);
  for (int i = 0; i < count; ++i) build_metatable(L, i);
  know_metatables(L, count);
  for (int i = 0; i < count; ++i) install_constructor(L, types[i]);
  publish_function_methods(L);
}

// --- References ------------------------------------------------------------------

int zoLuaAddRef(lua_State* L, int owner, int value) {
  owner = zoAbsIndex(L, owner);
  value = zoAbsIndex(L, value);
  lua_getfenv(L, owner);
  lua_pushvalue(L, value);
  int ref = luaL_ref(L, -2);
  lua_pop(L, 1);
  return ref;
}

void zoLuaGetRef(lua_State* L, int owner, int ref) {
  lua_getfenv(L, owner);
  lua_rawgeti(L, -1, ref);
  lua_remove(L, -2);
}

void zoLuaDelRef(lua_State* L, int owner, int ref) {
  lua_getfenv(L, owner);
  luaL_unref(L, -1, ref);
  lua_pop(L, 1);
}

void zoLuaAddNamedRef(lua_State* L, int owner, int value, const char* name) {
  owner = zoAbsIndex(L, owner);
  forget_forwards_of(L, owner);  // a read through the owner now finds the entry first
  value = zoAbsIndex(L, value);
  lua_getfenv(L, owner);
  lua_pushvalue(L, value);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void zoLuaGetNamedRef(lua_State* L, int owner, const char* name) {
  lua_getfenv(L, owner);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
}

// --- Field look-ups for tweens and the like --------------------------------------

// The data field `name` of the object at `object`, or null.
static const ZOFieldInfo* data_field(lua_State* L, int object, const char* name) {
  const ZOFieldInfo* info = nullptr;
  if (lua_getmetatable(L, object)) {
    lua_getfield(L, -1, name);
    info = field_entry(L, -1);
    lua_pop(L, 2);
    if (info && !zoLuaIsType(L, object, info->owner)) info = nullptr;
  }
  return info;
}

void zoLuaFindFieldOwner(lua_State* L, int object, const char* name, const ZOTypeDef* def) {
  object = zoAbsIndex(L, object);
  if (!zoLuaIsType(L, object, def)) {
    lua_pushnil(L);
    return;
  }
  lua_pushvalue(L, object);
  while (!data_field(L, -1, name)) {
    if (!is_wrap(L, -1) || !push_child(L, lua_gettop(L))) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_remove(L, -2);
  }
}

void zoLuaGetFloatGetterAndSetter(lua_State* L, int object, const char* name,
                                  float (**getter)(ZOObject*), void (**setter)(ZOObject*, float)) {
  const ZOFieldInfo* info = data_field(L, object, name);
  bool is_float = info && info->kind == ZO_KIND_FLOAT;
  *getter = is_float ? info->getter.f : nullptr;
  *setter = is_float ? info->setter.f : nullptr;
}

void zoLuaGetIntGetterAndSetter(lua_State* L, int object, const char* name,
                                int (**getter)(ZOObject*), void (**setter)(ZOObject*, int)) {
  const ZOFieldInfo* info = data_field(L, object, name);
  bool is_int = info && info->kind == ZO_KIND_INT;
  *getter = is_int ? info->getter.i : nullptr;
  *setter = is_int ? info->setter.i : nullptr;
}
