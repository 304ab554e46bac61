#include "object/binding.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/util.h"
#include "object/arguments.h"
#include "object/binding_internal.h"

using namespace zobind;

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

const ZOTypeDef* zoLuaObjectType(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  const KnownMetatable* k = find_known(lua_topointer(L, -1));
  lua_pop(L, 1);
  return k && !destroyed(lua_touserdata(L, index)) ? k->lineage[0] : nullptr;
}

void zoLuaFieldNames(const ZOTypeDef* def, std::vector<const char*>* names) {
  const KnownMetatable* k = nullptr;
  for (const KnownMetatable& m : known)
    if (m.metatable && m.lineage[0] == def) k = &m;
  if (!k) return;
  for (int i = 0; i < zoNumFieldDefs(); ++i) {
    const ZOFieldDef* f = zoFieldDef(i);
    if (f->kind == ZO_KIND_METHOD) continue;
    for (const ZOTypeDef* t : k->lineage)
      if (t && strcmp(t->name, f->type_name) == 0) names->push_back(f->field_name);
  }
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

namespace zobind {

// An object whose finaliser has run: its memory stays with its userdata until
// the collector frees it, but no longer holds an object.
bool destroyed(const void* memory) {
  const void* vptr = *static_cast<const void* const*>(memory);
  return vptr == nullptr || vptr == stand_in_vptr;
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
ZOObject* receiver(lua_State* L, int mt) {
  check_receiver(L, 1, mt);
  ZOObject* o = static_cast<ZOObject*>(lua_touserdata(L, 1));
  if (destroyed(o)) destroyed_error(L, 1);
  return o;
}

// The field that the metatable entry at `entry` stands for, or null when the
// entry is no field (a light userdata a script put there, say).
const ZOFieldInfo* field_entry(lua_State* L, int entry) {
  return lua_type(L, entry) == LUA_TLIGHTUSERDATA ? zoFieldInfoAt(lua_touserdata(L, entry)) : nullptr;
}

// Raises the type error unless the object at `obj` has the field `info`: a
// script may copy one type's field entry into another type's metatable,
// whose objects the field's accessors must never see. `position`: the
// object's argument position, 0 for an object down a wrap chain.
void check_field_owner(lua_State* L, int obj, const ZOFieldInfo* info, int position) {
  if (zoLuaIsType(L, obj, info->owner)) return;
  if (position)
    luaL_error(L, "Expecting a value of type %s at position %d", info->owner->lua_name, position);
  luaL_error(L, "Expecting a value of type %s down the wrap chain", info->owner->lua_name);
}

// The chain from a type through its ancestors, nearest first.
std::vector<int> ancestry(int type_index) {
  std::vector<int> chain;
  int count;
  zoTypeDefs(&count);
  for (int t = type_index; t >= 0; t = zoTypeParent(t)) {
    if (static_cast<int>(chain.size()) > count) break;  // a parent cycle; the registry refuses none
    chain.push_back(t);
  }
  return chain;
}

// Lists the metatable of every type in `known`, and leaves in the registry a
// userdata whose finaliser empties it again when the state closes (before
// the metatables' memory can be reused).
void know_metatables(lua_State* L, int count) {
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

int finalise(lua_State* L) {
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

}  // namespace zobind

void zoLuaCheckClassOf(const ZOTypeDef* def, size_t size) {
  if (static_cast<size_t>(def->size) != size)
    zoAbort("zobinding", "An object of %zu bytes made as a %s, whose class has %d", size, def->lua_name, def->size);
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
