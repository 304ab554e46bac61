// The binding's fast path on LuaJIT: runs object/binding_fast.lua (compiled
// into the engine) with every type's metatable and what it needs to reach
// objects and accessors through the FFI. On PUC Lua there is no FFI and the
// C metamethods stay alone.
#include "object/binding_fast.h"

#include <cstddef>

#include "base/builtin_scripts.h"
#include "base/util.h"
#include "object/binding.h"
#include "object/lua_state.h"

#ifdef LUAJIT_VERSION

namespace {

// The fast path reads these records through FFI declarations of its own.
static_assert(offsetof(ZOFieldInfo, kind) == 0 && offsetof(ZOFieldInfo, getter) == 8 &&
                  offsetof(ZOFieldInfo, setter) == 16 && offsetof(ZOFieldInfo, value_type) == 24,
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

}  // namespace

void zoLuaInstallFastPath(lua_State* L) {
  const ZOBuiltinScript* script = zoFindBuiltinScript("binding_fast");
  if (!script) {
    zoLog("Built-in script binding_fast is missing");
    zoAbort("zoffi");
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
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&set_int));
  lua_setfield(L, -2, "set_int");
  lua_pushlightuserdata(L, &probe);
  lua_setfield(L, -2, "probe");
  zoLuaDoCall(L, 1, 0);
}

#else

void zoLuaInstallFastPath(lua_State*) {}

#endif
