// Profiling a game: a trace file (base/trace.h) of the frames, the engine's
// work and the sampled stacks of the game's Lua functions, started by the
// command line (--profile FILE) or by the game (zo.StartProfile).
//
//   std::string error;
//   if (!zoProfileStart("run.json", &error)) zoLog("%s", error.c_str());
//   ... frames ...
//   zoProfileStop(&error);  // also done at exit, however the process ends
#pragma once

#include <lua.hpp>

#include <string>

// Opens the trace at `path` (any path) and starts sampling; false with
// `error` set when the file cannot be made or a profile is being written.
bool zoProfileStart(const std::string& path, std::string* error);
// Closes the trace (zoTraceClose) and stops sampling unless the overlay
// samples; false with `error` set when writing failed. True when no profile
// was being written.
bool zoProfileStop(std::string* error);

// Once a frame: the Lua memory graph of the trace (its drops are the
// collector's work).
void zoProfileFrame();

// zo.StartProfile(file): a trace in the game's data folder (~/.<short
// name>/file); the full path, or nil and a message. A name that is
// absolute or has a ".." part is an error.
int zo_StartProfile(lua_State* L);
// zo.StopProfile(): the full path of the finished trace, or nil and a message.
int zo_StopProfile(lua_State* L);
// zo.ProfileBegin(name) / zo.ProfileEnd(): a span of the game's own in the
// trace; nothing while no profile is being written.
int zo_ProfileBegin(lua_State* L);
int zo_ProfileEnd(lua_State* L);
