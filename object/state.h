// Pickling Lua values, and the saved state: `zo.state` stored under the key
// "zostate" when the engine stops or resets and on zo.SaveState, restored on
// zo.RestoreState.
#pragma once

#include <lua.hpp>

#include <memory>

#include "object/pickle.h"

// Tables nested deeper than this are neither pickled nor unpickled.
constexpr int kMaxPickleDepth = 1000;

// Pickles the value on top of the stack, which is left there. Values that
// cannot be pickled are logged, with their path from `name`, and written as
// nil; an entry whose key cannot be pickled is left out whole.
void pickle_value(lua_State* L, ZOPickler* pickler, const char* name = "value");
// Reads one value and pushes it; whatever a damaged or truncated pickle
// lacks reads as nil.
void unpickle_value(lua_State* L, ZOUnpickler* unpickler);

// A pickle of zo.state; null when no Lua state exists.
std::unique_ptr<ZOPickler> zoLuaPickleState();
// Sets zo.state from the unpickler (may be null), or to a new empty table
// when that gives nil. Does nothing when no Lua state exists.
void zoLuaUnpickleState(ZOUnpickler* unpickler);

// The automatic save (at stop, reset and the full-screen switch): writes
// nothing while zo.state is nil. zo.SaveState always writes.
void zoSaveState();
void zoRestoreState();

int zo_SaveState(lua_State* L);
int zo_RestoreState(lua_State* L);
