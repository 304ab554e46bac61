// The script host: owns the engine's one Lua state, runs the built-in and the
// game's scripts and calls the hooks the scripts define on `zo`.
#pragma once

#include <lua.hpp>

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

// The state, or null before set-up and after teardown.
lua_State* zoLuaState();
// The thread whose script called into the engine: the main state, or a
// coroutine while one of its calls (zo.ExecuteActions, zo.PropagateEvent)
// runs script code again. Engine code that calls scripts on behalf of such a
// call must use this thread: an error raised on another thread's stack would
// unwind past the coroutine's resume. Null when zoLuaState() is.
lua_State* zoLuaCallingState();
// Makes `L` the calling state for the scope's lifetime (nests; restored when
// an error unwinds through it).
class ZOLuaCallingScope {
 public:
  explicit ZOLuaCallingScope(lua_State* L);
  ~ZOLuaCallingScope();
  ZOLuaCallingScope(const ZOLuaCallingScope&) = delete;
  ZOLuaCallingScope& operator=(const ZOLuaCallingScope&) = delete;

 private:
  lua_State* saved_;
};
bool zoLuaIsSuspended();
// True once the first frame after a set-up has been prepared.
bool zoLuaIsInitialized();
// Registry reference of zo.wrefs.
int zoLuaWrefsRef();

// Weak references through zo.wrefs: they never keep their value alive.
// Get pushes the value, or nil once it has been collected.
int zoLuaMakeWeakRef(lua_State* L, int index);
void zoLuaGetWeakRef(lua_State* L, int ref);
void zoLuaDelWeakRef(lua_State* L, int ref);

// Pushes zo[name] and returns true when it is a function; otherwise leaves
// the stack unchanged and returns false.
bool zoLuaPushZoFunc(lua_State* L, const char* name);
// A protected call whose failure is fatal: the message is logged and the
// process aborts.
void zoLuaDoCall(lua_State* L, int nargs, int nresults);
void zoLuaCheckStatus(lua_State* L, int status);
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
