// The script host: owns the engine's one Lua state, runs the built-in and the
// game's scripts and calls the hooks the scripts define on `zo`.
#pragma once

#include <lua.hpp>

#include <string>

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
// A protected call of the function below its `nargs` arguments. A script
// error is fatal (the message and the traceback are logged and the process
// aborts) unless an error handler is set: then the host fails (below) and
// the call returns with the function, its arguments and its results gone.
// While the host has failed, a call is dropped unmade.
void zoLuaDoCall(lua_State* L, int nargs, int nresults);
// Checks the status of a load or a call, with the error on the stack when
// it is not 0: fatal as above, or the host fails and the error is popped.
// True when the status was 0.
bool zoLuaCheckStatus(lua_State* L, int status);

// What a script error that reaches the host does. With no handler (the
// default) it is fatal. With one (the client sets one for the development
// link) the message and the traceback are logged, the host fails and the
// handler is called once with them. A failed host runs none of the game's
// code (no script file, hook or event handler; audio is paused) until a
// reset or a teardown starts it afresh.
using ZOLuaErrorHandler = void (*)(const std::string& message, const std::string& traceback);
void zoLuaSetErrorHandler(ZOLuaErrorHandler handler);
// Whether a script error stopped the game since the last set-up.
bool zoLuaHasFailed();
// The error that stopped it: its message (one or more lines) and the stack
// traceback ("stack traceback:" and one line a level, or empty when there
// is none). Empty unless zoLuaHasFailed().
const std::string& zoLuaFailureMessage();
const std::string& zoLuaFailureTraceback();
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
