// The binding's fast path on LuaJIT (object/binding_fast.cpp and object/fast_*.lua).
#pragma once

#include <lua.hpp>

#include "object/object.h"

// Gives every type's metatable the fast path's __index and __newindex, which
// keep the C metamethods of zoLuaBuildMetatables for everything they do not do
// themselves, and replaces the `zo` functions that have a fast form (below)
// by Lua functions that call it. Needs the standard libraries and the `zo`
// library open, and runs before anything copies `zo` functions (the methods
// of engine types are `zo` functions). Does nothing on PUC Lua.
void zoLuaInstallFastPath(lua_State* L);

// The fast form of a `zo` function that scripts call as a method, such as
// layer:Size(): a plain C function that LuaJIT's compiler calls through the
// FFI from inside a compiled loop, where the lua_CFunction would be a call
// through the C API. The Lua function that replaces zo.<name> calls the fast
// form only when the receiver is a live object of `receiver`'s type or a type
// derived from it and each of the first `numbers` arguments after the
// receiver that was given is a number; anything else (and whatever the fast
// form refuses) goes to the lua_CFunction, which answers as it always has,
// errors included.
//
// The fast form gets the receiver, how many arguments followed it (all of
// them, numbers or not), and the first two of those as numbers (0 where
// absent or beyond `numbers`). It returns the result, a number, or for
// ZO_FAST_BOOL 0 for false and anything else for true. Where the
// lua_CFunction would raise an error it must change nothing and call
// zoFastRefuse() instead; it never raises nor throws.
enum ZOFastResult { ZO_FAST_NUMBER = 0, ZO_FAST_BOOL = 1 };
using ZOFastForm = double (*)(ZOObject* receiver, int nargs, double a, double b);

struct ZOFastFunction {
  const char* name;  // the entry of the `zo` table: "LayerSize"
  lua_CFunction function;
  const ZOTypeDef* receiver;
  int numbers;  // 0, 1 or 2
  ZOFastResult result;
  ZOFastForm fast;
};

struct ZORegisterFastFunction {
  explicit ZORegisterFastFunction(const ZOFastFunction& f);
};

// Tells the caller of a fast form to take the lua_CFunction instead.
void zoFastRefuse();

// The host puts each `zo` function in the table as a closure of its own (its
// error guard) around the lua_CFunction. It tells the fast path which
// lua_CFunction the closure at `index` runs, so that the fast path can check
// that zo.<name> is the function whose fast form was registered without
// knowing how the host builds its closures.
void zoLuaNoteLibraryFunction(lua_State* L, int index, lua_CFunction function);

// ZO_FAST_FUNCTION(LayerSize, zo_LayerSize, ZOLayer, 0, ZO_FAST_NUMBER, layer_size)
#define ZO_FAST_FUNCTION(name, function, Receiver, numbers, result, fast) \
  static ZORegisterFastFunction ZO_UNIQUE(zo_fast_)(                        \
      ZOFastFunction{#name, function, &Receiver##_type_def, numbers, result, fast})
