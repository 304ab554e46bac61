// What every subsystem needs of the engine's one Lua state: the state itself,
// the thread a script called in on, weak references and the protected call.
// The script host (host/lua_host) creates and closes the state and sets the
// flags; everything below the host reaches the state only through here.
#pragma once

#include <lua.hpp>

#include <string>

// The state, or null before set-up and after teardown.
lua_State* zoLuaState();
// Set by the host when it opens (`L`) or closes (null) the state.
void zoLuaSetState(lua_State* L);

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

// Suspended: the host runs no script code (the development link holds the
// game while it rewrites files). Initialized: the first frame after a set-up
// has been prepared. Both are cleared by each set-up.
bool zoLuaIsSuspended();
void zoLuaSetSuspended(bool suspended);
bool zoLuaIsInitialized();
void zoLuaSetInitialized(bool initialized);

// Weak references through zo.wrefs: they never keep their value alive.
// Get pushes the value, or nil once it has been collected. The host names the
// table once the built-in scripts have made it (LUA_NOREF before).
void zoLuaSetWrefsRef(int ref);
int zoLuaWrefsRef();
int zoLuaMakeWeakRef(lua_State* L, int index);
void zoLuaGetWeakRef(lua_State* L, int ref);
void zoLuaDelWeakRef(lua_State* L, int ref);

// Pushes zo[name] and returns true when it is a function; otherwise leaves
// the stack unchanged and returns false.
bool zoLuaPushZoFunc(lua_State* L, const char* name);
// Pushes the table the registry keeps under the address `key`, made empty
// the first time: a module's own table in the state.
void zoLuaPushRegistryTable(lua_State* L, const void* key);
// Keeps debug.traceback as the standard libraries installed it, for the
// tracebacks of zoLuaDoCall; called once the libraries are open.
void zoLuaKeepTraceback(lua_State* L);
// A protected call of the function below its `nargs` arguments. A script
// error is fatal (the message and the traceback are logged and the process
// aborts) unless an error handler is set: then the game fails (below) and
// the call returns with the function and its arguments gone. Its results
// are dropped.
// While the game has failed, a call is dropped unmade.
void zoLuaDoCall(lua_State* L, int nargs);
// Checks the status of a load or a call, with the error on top of the stack
// when it is not 0: fatal as above, or the game fails and the error is
// popped. True when the status was 0.
bool zoLuaCheckStatus(lua_State* L, int status);

// What a script error that reaches zoLuaDoCall or zoLuaCheckStatus does.
// Its message and traceback are taken whole, a zero byte in them written as
// "\0" (zoEscapeZeroBytes), so that every copy of them shows the same text.
// With no handler (the default) it is fatal. With one (the client sets one
// for the development link) the message and the traceback are logged, the
// game fails and the handler is called once with them. A failed game runs
// none of its code (zoLuaDoCall drops calls; the host runs no script file or
// hook) until the host's next set-up clears the failure.
using ZOLuaErrorHandler = void (*)(const std::string& message, const std::string& traceback);
void zoLuaSetErrorHandler(ZOLuaErrorHandler handler);
// Sees each script error that reaches zoLuaDoCall where it was raised,
// before the stack unwinds, with the message at index 1 of `L` (the thread
// that raised it): a debugger stops there. Null (the default) for none.
using ZOLuaErrorObserver = void (*)(lua_State* L);
void zoLuaSetErrorObserver(ZOLuaErrorObserver observer);
// Whether a script error stopped the game.
bool zoLuaHasFailed();
void zoLuaClearFailure();
// The error that stopped it: its message (one or more lines) and the stack
// traceback ("stack traceback:" and one line a level, or empty when there
// is none). Empty unless zoLuaHasFailed().
const std::string& zoLuaFailureMessage();
const std::string& zoLuaFailureTraceback();
