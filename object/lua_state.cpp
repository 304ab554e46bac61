#include "object/lua_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/builtin_scripts.h"
#include "base/util.h"
#include "object/arguments.h"

static lua_State* g_L = nullptr;
static lua_State* g_calling = nullptr;
static bool g_suspended = false;
static bool g_initialized = false;
static int g_wrefs_ref = LUA_NOREF;

lua_State* zoLuaState() { return g_L; }

void zoLuaSetState(lua_State* L) {
  g_L = L;
  g_calling = nullptr;
  if (!L) g_wrefs_ref = LUA_NOREF;
}

lua_State* zoLuaCallingState() { return g_calling ? g_calling : g_L; }
ZOLuaCallingScope::ZOLuaCallingScope(lua_State* L) : saved_(g_calling) { g_calling = L; }
ZOLuaCallingScope::~ZOLuaCallingScope() { g_calling = saved_; }

bool zoLuaIsSuspended() { return g_suspended; }
void zoLuaSetSuspended(bool suspended) { g_suspended = suspended; }
bool zoLuaIsInitialized() { return g_initialized; }
void zoLuaSetInitialized(bool initialized) { g_initialized = initialized; }

void zoLuaSetWrefsRef(int ref) { g_wrefs_ref = ref; }
int zoLuaWrefsRef() { return g_wrefs_ref; }

int zoLuaMakeWeakRef(lua_State* L, int index) {
  index = zoAbsIndex(L, index);
  lua_rawgeti(L, LUA_REGISTRYINDEX, g_wrefs_ref);
  lua_pushvalue(L, index);
  int ref = luaL_ref(L, -2);
  lua_pop(L, 1);
  return ref;
}

void zoLuaGetWeakRef(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, g_wrefs_ref);
  lua_rawgeti(L, -1, ref);
  lua_remove(L, -2);
}

void zoLuaDelWeakRef(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, g_wrefs_ref);
  luaL_unref(L, -1, ref);
  lua_pop(L, 1);
}

bool zoLuaPushZoFunc(lua_State* L, const char* name) {
  lua_getglobal(L, "zo");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_remove(L, -2);
  return true;
}

// The traceback of the error that the last zoLuaDoCall caught, or empty.
static std::string g_traceback;
static int g_traceback_ref = LUA_NOREF;  // debug.traceback as the libraries installed it

void zoLuaKeepTraceback(lua_State* L) {
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  g_traceback_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
}

static ZOLuaErrorHandler g_error_handler = nullptr;
static ZOLuaErrorObserver g_error_observer = nullptr;
void zoLuaSetErrorObserver(ZOLuaErrorObserver observer) { g_error_observer = observer; }
static bool g_failed = false;
static std::string g_failure_message, g_failure_traceback;

void zoLuaSetErrorHandler(ZOLuaErrorHandler handler) { g_error_handler = handler; }
bool zoLuaHasFailed() { return g_failed; }
const std::string& zoLuaFailureMessage() { return g_failure_message; }
const std::string& zoLuaFailureTraceback() { return g_failure_traceback; }

void zoLuaClearFailure() {
  g_failed = false;
  g_failure_message.clear();
  g_failure_traceback.clear();
}

bool zoLuaCheckStatus(lua_State* L, int status) {
  if (status == 0) return true;
  size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  // Whole, zero bytes included: the log, the error screen and the tool all
  // show the same text.
  std::string text =
      message ? zoEscapeZeroBytes(std::string(message, length)) : "Unknown error (error object is not a string).";
  // A status of no Lua error (PUC Lua's for a C++ exception that left an
  // engine function the guard of object/guard.h does not wrap): Lua kept no
  // message for it.
  if (status != LUA_ERRRUN && status != LUA_ERRMEM && status != LUA_ERRERR && status != LUA_ERRSYNTAX &&
      status != LUA_ERRFILE)
    text = "An engine call failed with a C++ exception (not enough memory, most likely).";
  lua_pop(L, 1);
  if (!g_error_handler)
    zoAbort("zolua", "%s%s%s", text.c_str(), g_traceback.empty() ? "" : "\n", g_traceback.c_str());
  zoLog("%s", text.c_str());
  if (!g_traceback.empty()) zoLog("%s", g_traceback.c_str());
  std::string traceback;
  traceback.swap(g_traceback);
  // The game stops where the error left it: none of it runs again before
  // the next set-up, since its state may be half-way through a change.
  if (!g_failed) {
    g_failed = true;
    g_failure_message = text;
    g_failure_traceback = traceback;
    g_error_handler(text, traceback);
  }
  return false;
}

// An error raised inside a built-in script ("[string "zotween"]:13: ...")
// on behalf of a game's call is reported at the game's line that led there,
// with the built-in position kept at the end.
static void reposition_builtin_error(lua_State* L) {
  size_t length = 0;
  const char* message = lua_tolstring(L, 1, &length);
  const char* prefix = "[string \"";
  if (!message || strncmp(message, prefix, strlen(prefix)) != 0) return;
  const char* name = message + strlen(prefix);
  const char* close = strstr(name, "\"]:");
  if (!close) return;
  std::string chunk(name, close - name);
  if (!zoFindBuiltinScript(chunk.c_str())) return;
  const char* rest = close + 3;
  int line = atoi(rest);
  while (*rest >= '0' && *rest <= '9') ++rest;
  if (strncmp(rest, ": ", 2) != 0) return;
  rest += 2;
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.source[0] == '@' && ar.currentline > 0) {
      // The rest as a counted string: it may hold zero bytes.
      lua_pushfstring(L, "%s:%d: ", ar.source + 1, ar.currentline);
      lua_pushlstring(L, rest, length - (rest - message));
      lua_pushfstring(L, " (raised in %s:%d)", chunk.c_str(), line);
      lua_concat(L, 3);
      lua_replace(L, 1);
      return;
    }
  }
}

// Message handler of the host's protected calls: runs where the error was
// raised, before the stack unwinds.
static int on_error(lua_State* L) {
  reposition_builtin_error(L);
  if (g_error_observer) g_error_observer(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, g_traceback_ref);
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, "");
    lua_pushinteger(L, 2);
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      std::string traceback(text, length);
      g_traceback = zoEscapeZeroBytes(traceback.substr(std::min(traceback.find_first_not_of('\n'), length)));
    }
  }
  lua_settop(L, 1);
  return 1;
}

void zoLuaDoCall(lua_State* L, int nargs) {
  if (g_failed) {
    lua_pop(L, nargs + 1);
    return;
  }
  const int handler = lua_gettop(L) - nargs;
  lua_pushcfunction(L, on_error);
  lua_insert(L, handler);
  g_traceback.clear();
  int status = lua_pcall(L, nargs, 0, handler);
  lua_remove(L, handler);
  zoLuaCheckStatus(L, status);
}

void zoLuaPushRegistryTable(lua_State* L, const void* key) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}
