// The binding's fast path on LuaJIT: runs the fast path's Lua files
// (object/fast_*.lua, compiled into the engine) with every type's metatable
// and what they need to reach objects and accessors through the FFI. On PUC
// Lua there is no FFI and the C metamethods stay alone.
#include "object/binding_fast.h"

#include <cstddef>
#include <iterator>
#include <vector>

#include "base/builtin_scripts.h"
#include "base/util.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/lua_state.h"

// The fast forms, in registration order; static objects register them
// before main, so the list is built on first use.
static std::vector<ZOFastFunction>& fast_functions() {
  static std::vector<ZOFastFunction> list;
  return list;
}

ZORegisterFastFunction::ZORegisterFastFunction(const ZOFastFunction& f) { fast_functions().push_back(f); }

// Set by a fast form that leaves the call to its lua_CFunction; the fast
// path reads and clears it through the FFI. One flag will do: a fast form
// runs to its end without calling back into Lua.
static int zo_fast_refused = 0;

void zoFastRefuse() { zo_fast_refused = 1; }

// The registry's table from each `zo` closure to the lua_CFunction it runs
// (a light userdata), kept under this key's address.
static char library_functions_key;

void zoLuaNoteLibraryFunction(lua_State* L, int index, lua_CFunction function) {
  index = zoAbsIndex(L, index);
  zoLuaPushRegistryTable(L, &library_functions_key);
  lua_pushvalue(L, index);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

#ifdef LUAJIT_VERSION

namespace {

// The fast path reads ZOFieldInfo and ZOForwardCache through FFI
// declarations of its own; it checks them at load against these offsets,
// which the compiler gives (push_layout).
struct Member {
  const char* name;
  size_t offset;
};
#define ZO_MEMBER(Struct, name) Member{#name, offsetof(Struct, name)}
const Member field_info_layout[] = {
    ZO_MEMBER(ZOFieldInfo, kind),       ZO_MEMBER(ZOFieldInfo, getter),        ZO_MEMBER(ZOFieldInfo, setter),
    ZO_MEMBER(ZOFieldInfo, value_type), ZO_MEMBER(ZOFieldInfo, member_offset),
};
const Member forward_layout[] = {
    ZO_MEMBER(ZOForwardCache, key),        ZO_MEMBER(ZOForwardCache, owner),
    ZO_MEMBER(ZOForwardCache, info),       ZO_MEMBER(ZOForwardCache, generation),
    ZO_MEMBER(ZOForwardCache, method_generation), ZO_MEMBER(ZOForwardCache, method_key),
};
#undef ZO_MEMBER

// Pushes {name = offset, ...}.
template <size_t n>
void push_layout(lua_State* L, const Member (&members)[n]) {
  lua_createtable(L, 0, static_cast<int>(n));
  for (const Member& m : members) {
    lua_pushinteger(L, static_cast<lua_Integer>(m.offset));
    lua_setfield(L, -2, m.name);
  }
}

// An int field set from a Lua number, converted as the C path converts it.
void set_int(const ZOFieldInfo* info, ZOObject* o, double value) {
  info->setter.i(o, static_cast<int>(static_cast<lua_Integer>(value)));
}

int raise_pending(lua_State* L) {
  zoLuaRaiseFieldError(L);
  return 0;
}

// A light userdata: every light userdata shares one metatable, which a
// script could make an engine type's (debug.setmetatable); the fast path
// checks this one's to hand such values to the C path, which refuses them.
char any_light_userdata;
char bound_key;

// Pushes the list of the metatables of `def` and of every type derived from
// it, the type's own first.
void push_family(lua_State* L, const ZOTypeDef* def) {
  int count;
  zoTypeDefs(&count);
  std::vector<int> family{zoTypeIndex(def)};
  for (int i = 0; i < count; ++i) {
    if (i == family[0]) continue;
    // Parent links can be followed at most `count` times without a cycle.
    for (int t = zoTypeParent(i), depth = 0; t >= 0 && depth < count; t = zoTypeParent(t), ++depth) {
      if (t == family[0]) {
        family.push_back(i);
        break;
      }
    }
  }
  lua_createtable(L, static_cast<int>(family.size()), 0);
  for (size_t i = 0; i < family.size(); ++i) {
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(zoTypeDefAt(family[i])));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

}  // namespace

// The fast path's files, in the order they run: each gets the table `C`
// built below, takes what its opening comment lists from it, and leaves
// there what the files after it use.
const char* const fast_path_scripts[] = {
    "fast_fields",          // plain number and boolean fields
    "fast_forward",         // the wrap node's forward cache
    "fast_bound_methods",   // methods bound through wrap nodes
    "fast_learned_writes",  // writes through nodes met for the first time
    "fast_metamethods",     // every type's __index and __newindex, from the four above
    "fast_forms",           // the `zo` functions with a fast form
    "fast_path_switch",     // jit.off() puts the C path back in force
};

void zoLuaInstallFastPath(lua_State* L) {
  const ZOBuiltinScript* scripts[std::size(fast_path_scripts)];
  for (size_t i = 0; i < std::size(fast_path_scripts); ++i) {
    scripts[i] = zoFindBuiltinScript(fast_path_scripts[i]);
    if (!scripts[i]) zoAbort("zoffi", "Built-in script %s is missing", fast_path_scripts[i]);
  }

  lua_newtable(L);  // C, which every file gets
  const int c = lua_gettop(L);
  lua_newtable(L);
  int count;
  zoTypeDefs(&count);
  for (int i = 0; i < count; ++i) {
    const ZOTypeDef* def = zoTypeDefAt(i);
    lua_createtable(L, 0, 4);
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "__index");
    lua_setfield(L, -3, "c_index");
    lua_getfield(L, -1, "__newindex");
    lua_setfield(L, -3, "c_newindex");
    lua_setfield(L, -2, "metatable");
    lua_pushboolean(L, zoLuaIsWrapType(def));
    lua_setfield(L, -2, "wrap");
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "metatables");
  lua_pushlightuserdata(L, &zo_field_error_pending);
  lua_setfield(L, -2, "pending");
  lua_pushcfunction(L, raise_pending);
  lua_setfield(L, -2, "raise_pending");
  lua_pushlightuserdata(L, &zo_forward_generation);
  lua_setfield(L, -2, "generation");
  lua_pushinteger(L, static_cast<lua_Integer>(zoLuaForwardCacheOffset()));
  lua_setfield(L, -2, "forward_offset");
  lua_pushinteger(L, static_cast<lua_Integer>(zoLuaForwardingChildOffset()));
  lua_setfield(L, -2, "child_offset");
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&set_int));
  lua_setfield(L, -2, "set_int");
  lua_pushlightuserdata(L, &any_light_userdata);
  lua_setfield(L, -2, "any_light_userdata");
  push_layout(L, field_info_layout);
  lua_setfield(L, -2, "field_info_layout");
  push_layout(L, forward_layout);
  lua_setfield(L, -2, "forward_layout");
  lua_pushlightuserdata(L, &library_functions_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setfield(L, -2, "library_functions");
  lua_pushlightuserdata(L, &bound_key);
  lua_setfield(L, -2, "bound_key");
  lua_pushlightuserdata(L, &zo_fast_refused);
  lua_setfield(L, -2, "refused");
  lua_pushlightuserdata(L, const_cast<void*>(zoLuaDestroyedStandInMark()));
  lua_setfield(L, -2, "destroyed_mark");
  lua_newtable(L);
  int n = 0;
  for (const ZOFastFunction& f : fast_functions()) {
    lua_createtable(L, 0, 6);
    lua_pushstring(L, f.name);
    lua_setfield(L, -2, "name");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f.function));
    lua_setfield(L, -2, "function");
    push_family(L, f.receiver);
    lua_setfield(L, -2, "family");
    lua_pushinteger(L, f.numbers);
    lua_setfield(L, -2, "numbers");
    lua_pushboolean(L, f.result == ZO_FAST_BOOL);
    lua_setfield(L, -2, "bool");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f.fast));
    lua_setfield(L, -2, "fast");
    lua_rawseti(L, -2, ++n);
  }
  lua_setfield(L, -2, "functions");
  for (size_t i = 0; i < std::size(fast_path_scripts); ++i) {
    zoLuaCheckStatus(L, luaL_loadbuffer(L, scripts[i]->text, scripts[i]->length, fast_path_scripts[i]));
    lua_pushvalue(L, c);
    zoLuaDoCall(L, 1);
  }
  lua_pop(L, 1);
}

#else

void zoLuaInstallFastPath(lua_State*) {}

#endif
