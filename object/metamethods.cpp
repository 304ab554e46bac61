// The C metamethods every engine type's metatable holds: __index and
// __newindex, with what makes them quick through wrap nodes (the forward
// caches: where a name was last found down the chain) and the extra fields
// games store on objects.
#include <cstring>

#include "base/util.h"
#include "object/binding.h"
#include "object/binding_internal.h"
#include "object/lua_state.h"

using namespace zobind;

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

unsigned zo_forward_generation = 1;

namespace zobind {

bool is_wrap(lua_State* L, int index) {
  return forwarding_type && zoLuaIsType(L, index, forwarding_type);
}

static ZOForwardCache& forward_cache(ZOObject* o) {
  return *reinterpret_cast<ZOForwardCache*>(reinterpret_cast<char*>(o) + forward_cache_offset);
}

// Pushes the wrap node's child if it has one, else returns false.
bool push_child(lua_State* L, int wrap) {
  lua_getfenv(L, wrap);
  lua_getfield(L, -1, "child");
  lua_remove(L, -2);
  if (lua_isuserdata(L, -1)) return true;
  lua_pop(L, 1);
  return false;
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


// An extra field stored on a wrap node is found before its chain, so the
// node's own caches (the field and the method it forwards to) may no longer
// hold. Nothing else depends on an object's extra fields: the walk down a
// chain looks only at the children's types, never at the extra fields of the
// wrap nodes it passes. So a game that tags engine objects in its loops
// (`other.tag = i`) leaves every other node's cache alone.
void forget_forwards_of(lua_State* L, int index) {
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
  zoLuaPushRegistryTable(L, &anchors_key);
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
int index_func(lua_State* L) {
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
int newindex_func(lua_State* L) {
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

template int index_func<true>(lua_State*);
template int index_func<false>(lua_State*);
template int newindex_func<true>(lua_State*);
template int newindex_func<false>(lua_State*);

}  // namespace zobind

bool zoLuaIsWrapType(const ZOTypeDef* def) {
  for (int t : ancestry(zoTypeIndex(def)))
    if (forwarding_type && zoTypeDefAt(t) == forwarding_type) return true;
  return false;
}

