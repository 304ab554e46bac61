// The script host: owns the engine's one Lua state, runs the built-in and the
// game's scripts and calls the hooks the scripts define on `zo`.
#pragma once

#include <lua.hpp>

#include "object/lua_state.h"

struct ZOResource;

void zoLuaSetup();
void zoLuaTeardown();
// Saves the state, tears down and sets up again (flags cleared).
void zoLuaReset();
void zoLuaSuspend();
void zoLuaResume();
// Once a frame: on the first call after a set-up it fits the viewport,
// publishes the world rectangle and runs the start script; then it prepares
// the frame and calls zo.Render.
void zoLuaRender();
// One simulation step of `dt` seconds: zo.Advance(dt).
void zoLuaAdvance(double dt);
void zoLuaGameCenterBecameAvailable();
void zoLuaGarbageCollect();

// Runs the game script `name`.lua from the resource directory; a missing
// file is only logged. Does nothing while suspended.
void zoLuaRunFile(const char* name);
// Loads a chunk from an open resource, named "@<base name of its path>". A
// failed read fails the load: "Error reading <path>: <reason>".
int zoLuaLoadResource(lua_State* L, ZOResource* resource);
// Loads a chunk from text, named with the base name of `path`.
int zoLuaLoadString(lua_State* L, const char* text, size_t length, const char* path);

// The host-level globals the scripts write (start script).
void zoLuaSetStartScript(const char* name);
const char* zoLuaStartScript();
