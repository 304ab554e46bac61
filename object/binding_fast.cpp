// The binding's fast path on LuaJIT: runs object/binding_fast.lua (compiled
// into the engine) with every type's metatable and what it needs to reach
// objects and accessors through the FFI. On PUC Lua there is no FFI and the
// C metamethods stay alone.
#include "object/binding_fast.h"

#include <cstddef>
#include <vector>

#include "base/builtin_scripts.h"
#include "base/util.h"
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

#ifdef LUAJIT_VERSION

namespace {

// The fast path reads these records through FFI declarations of its own.
static_assert(offsetof(ZOFieldInfo, kind) == 0 && offsetof(ZOFieldInfo, getter) == 8 &&
                  offsetof(ZOFieldInfo, setter) == 16 && offsetof(ZOFieldInfo, value_type) == 24 &&
                  offsetof(ZOFieldInfo, member_offset) == 32,
              "binding_fast.lua declares ZOFieldInfo with this layout");
static_assert(offsetof(ZOForwardCache, key) == 0 && offsetof(ZOForwardCache, owner) == 8 &&
                  offsetof(ZOForwardCache, info) == 16 && offsetof(ZOForwardCache, generation) == 24 &&
                  offsetof(ZOForwardCache, method_generation) == 28 &&
                  offsetof(ZOForwardCache, method_key) == 32,
              "binding_fast.lua declares ZOForwardCache with this layout");

// An int field set from a Lua number, converted as the C path converts it.
void set_int(const ZOFieldInfo* info, ZOObject* o, double value) {
  info->setter.i(o, static_cast<int>(static_cast<lua_Integer>(value)));
}

int raise_pending(lua_State* L) {
  zoLuaRaiseFieldError(L);
  return 0;
}

char probe;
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

void zoLuaInstallFastPath(lua_State* L) {
  const ZOBuiltinScript* script = zoFindBuiltinScript("binding_fast");
  if (!script) {
    zoAbort("zoffi", "Built-in script binding_fast is missing");
  }
  zoLuaCheckStatus(L, luaL_loadbuffer(L, script->text, script->length, "binding_fast"));

  lua_newtable(L);
  lua_newtable(L);
  int count;
  zoTypeDefs(&count);
  for (int i = 0; i < count; ++i) {
    const ZOTypeDef* def = zoTypeDefAt(i);
    lua_createtable(L, 4, 0);
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "__index");
    lua_getfield(L, -2, "__newindex");
    lua_rawseti(L, -4, 3);
    lua_rawseti(L, -3, 2);
    lua_rawseti(L, -2, 1);
    lua_pushboolean(L, zoLuaIsWrapType(def));
    lua_rawseti(L, -2, 4);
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
  lua_pushlightuserdata(L, &probe);
  lua_setfield(L, -2, "probe");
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
  zoLuaDoCall(L, 1, 0);
}

#else

void zoLuaInstallFastPath(lua_State*) {}

#endif
