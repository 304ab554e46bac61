#include "host/lua_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "action/action.h"
#include "audio/audio.h"
#include "host/builtin_scripts.h"
#include "host/library.h"
#include "host/module_cache.h"
#include "host/resource.h"
#include "host/util.h"
#include "object/binding.h"
#include "object/binding_fast.h"
#include "render/gl.h"
#include "render/overlay.h"
#include "render/scene_node.h"
#include "object/state.h"
#include "render/screen.h"

static lua_State* g_L = nullptr;
static bool g_suspended = false;
static bool g_initialized = false;
static bool g_gamecenter_initialized = false;
static char g_start_script[128] = "main";
static int g_wrefs_ref = LUA_NOREF;

// The order matters: a script may use what the ones before it defined, the
// method attacher needs every function it attaches, and the scene script
// creates the root last among the core scripts.
static const char* const setup_scripts[] = {
    "zotimer", "zoutil", "zorefs",   "zoui",    "zotween", "zoanimator", "zohierachy",
    "zomath",  "zographics", "zoimage", "zoio", "zoscene", "zotext",     "zosprite",
};

lua_State* zoLuaState() { return g_L; }

static lua_State* g_calling = nullptr;
lua_State* zoLuaCallingState() { return g_calling ? g_calling : g_L; }
ZOLuaCallingScope::ZOLuaCallingScope(lua_State* L) : saved_(g_calling) { g_calling = L; }
ZOLuaCallingScope::~ZOLuaCallingScope() { g_calling = saved_; }
bool zoLuaIsSuspended() { return g_suspended; }
bool zoLuaIsInitialized() { return g_initialized; }
int zoLuaWrefsRef() { return g_wrefs_ref; }

int zoLuaMakeWeakRef(lua_State* L, int index) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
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

void zoLuaSetStartScript(const char* name) {
  strncpy(g_start_script, name, sizeof g_start_script - 1);
  g_start_script[sizeof g_start_script - 1] = '\0';
}

const char* zoLuaStartScript() { return g_start_script; }

// The traceback of the error that the last zoLuaDoCall caught, or empty.
static std::string g_traceback;
static int g_traceback_ref = LUA_NOREF;  // debug.traceback as the libraries installed it

static ZOLuaErrorHandler g_error_handler = nullptr;
static bool g_failed = false;
static std::string g_failure_message, g_failure_traceback;

void zoLuaSetErrorHandler(ZOLuaErrorHandler handler) { g_error_handler = handler; }
bool zoLuaHasFailed() { return g_failed; }
const std::string& zoLuaFailureMessage() { return g_failure_message; }
const std::string& zoLuaFailureTraceback() { return g_failure_traceback; }

// The game stops where the error left it: nothing of it runs again before
// the next set-up, since its state may be half-way through a change.
static void fail(const std::string& message, const std::string& traceback) {
  g_failed = true;
  g_failure_message = message;
  g_failure_traceback = traceback;
  zoAudioSuspend();
  g_error_handler(message, traceback);
}

bool zoLuaCheckStatus(lua_State* L, int status) {
  if (status == 0) return true;
  const char* message = lua_tostring(L, -1);
  std::string text = message ? message : "Unknown error (error object is not a string).";
  // A status of no Lua error (PUC Lua's for a C++ exception that left an
  // engine function the guard of object/guard.h does not wrap): Lua kept no
  // message for it.
  if (status != LUA_ERRRUN && status != LUA_ERRMEM && status != LUA_ERRERR && status != LUA_ERRSYNTAX &&
      status != LUA_ERRFILE)
    text = "An engine call failed with a C++ exception (not enough memory, most likely).";
  lua_pop(L, 1);
  zoLog("%s", text.c_str());
  if (!g_traceback.empty()) zoLog("%s", g_traceback.c_str());
  if (!g_error_handler) zoAbort("zolua");
  std::string traceback;
  traceback.swap(g_traceback);
  if (!g_failed) fail(text, traceback);
  return false;
}

// An error raised inside a built-in script ("[string "zotween"]:13: ...")
// on behalf of a game's call is reported at the game's line that led there,
// with the built-in position kept at the end.
static void reposition_builtin_error(lua_State* L) {
  const char* message = lua_tostring(L, 1);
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
      lua_pushfstring(L, "%s:%d: %s (raised in %s:%d)", ar.source + 1, ar.currentline, rest, chunk.c_str(), line);
      lua_replace(L, 1);
      return;
    }
  }
}

// Message handler of the host's protected calls: runs where the error was
// raised, before the stack unwinds.
static int on_error(lua_State* L) {
  reposition_builtin_error(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, g_traceback_ref);
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, "");
    lua_pushinteger(L, 2);
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) {
      const char* text = lua_tostring(L, -1);
      while (*text == '\n') ++text;
      g_traceback = text;
    }
  }
  lua_settop(L, 1);
  return 1;
}

void zoLuaDoCall(lua_State* L, int nargs, int nresults) {
  if (g_failed) {
    lua_pop(L, nargs + 1);
    return;
  }
  const int handler = lua_gettop(L) - nargs;
  lua_pushcfunction(L, on_error);
  lua_insert(L, handler);
  g_traceback.clear();
  int status = lua_pcall(L, nargs, nresults, handler);
  lua_remove(L, handler);
  zoLuaCheckStatus(L, status);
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

static void call_zo_func(lua_State* L, const char* name) {
  if (zoLuaPushZoFunc(L, name)) zoLuaDoCall(L, 0, 0);
}

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

namespace {
struct ResourceReader {
  ZOResource* resource;
  int error;  // errno of a failed read, or 0
  char block[8192];
};
}  // namespace

static const char* read_block(lua_State*, void* data, size_t* size) {
  auto* reader = static_cast<ResourceReader*>(data);
  errno = 0;
  int n = zoReadResource(reader->resource, reader->block, sizeof reader->block);
  if (n < 0) reader->error = errno ? errno : EIO;
  *size = n > 0 ? static_cast<size_t>(n) : 0;
  return n > 0 ? reader->block : nullptr;
}

// A read that fails (a directory named like a script, an I/O error) fails
// the load; ending the chunk there would run whatever part was read.
int zoLuaLoadResource(lua_State* L, ZOResource* resource) {
  ResourceReader reader{resource, 0, {}};
  std::string chunk_name = std::string("@") + base_name(resource->path.c_str());
  int status = lua_load(L, read_block, &reader, chunk_name.c_str());
  if (reader.error == 0) return status;
  lua_pop(L, 1);
  lua_pushfstring(L, "Error reading %s: %s", resource->path.c_str(), strerror(reader.error));
  return LUA_ERRFILE;
}

int zoLuaLoadString(lua_State* L, const char* text, size_t length, const char* path) {
  return luaL_loadbuffer(L, text, length, base_name(path));
}

void zoLuaRunFile(const char* name) {
  if (g_suspended || g_failed || !g_L) return;
  std::string path = zoResourcePath(name, ".lua");
  ZOResource* resource = zoOpenResource(path.c_str());
  if (!resource) {
    zoLog("File %s does not exist", path.c_str());
    return;
  }
  int status = zoLuaLoadResource(g_L, resource);
  zoCloseResource(resource);
  if (zoLuaCheckStatus(g_L, status)) zoLuaDoCall(g_L, 0, 0);
}

static void run_builtin_scripts(lua_State* L) {
  for (const char* name : setup_scripts) {
    if (g_suspended || g_failed) break;
    const ZOBuiltinScript* script = zoFindBuiltinScript(name);
    if (!script) {
      zoLog("Built-in script %s is missing", name);
      zoAbort("zolua");
    }
    if (zoLuaCheckStatus(L, luaL_loadbuffer(L, script->text, script->length, name))) zoLuaDoCall(L, 0, 0);
  }
}

static void set_zo_field(lua_State* L, const char* key) {
  // Stack: value on top. Sets zo[key] = value and pops it.
  lua_getglobal(L, "zo");
  lua_insert(L, -2);
  lua_setfield(L, -2, key);
  lua_pop(L, 1);
}

void zoLuaSetup() {
  zoLuaFillModuleCache(zo_app_modules);
  zoAudioInit();
  lua_State* L = luaL_newstate();
  if (!L) {
    zoLog("Cannot create lua state: not enough memory.");
    zoAbort("zolua");
  }
  g_L = L;
  zoLuaInitFFI(L);
  luaL_openlibs(L);
  zoLuaInstallFastPath(L);
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  g_traceback_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  zoLuaOpenLibrary(L);
  run_builtin_scripts(L);
  // Without the built-in scripts there is no `zo` to set up.
  if (g_failed) return;

  lua_getglobal(L, "zo");
  lua_getfield(L, -1, "wrefs");
  g_wrefs_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);

  lua_pushstring(L, "linux");
  set_zo_field(L, "os");
  lua_pushstring(L, "desktop");
  set_zo_field(L, "form_factor");
  lua_pushinteger(L, 20);
  set_zo_field(L, "performance_score");

  zoLuaSetStartScript("main");
  zoLuaRunFile("config");
  call_zo_func(L, "_Setup");
}

void zoLuaTeardown() {
  // Tracks stop and let go of their sources as the state closes, which
  // needs the sound context current again if the host was suspended.
  zoAudioResume();
  if (g_L) {
    // No engine list may point at a node once the collector frees them.
    zoDeactivateAllScenes(g_L);
    // Closing the state runs every engine object's finaliser. The live-object
    // count is not reset here: whatever remains afterwards is a leak, which
    // the client reports.
    lua_close(g_L);
    // The collector detached cancelled actions from their nodes; no run will
    // come to delete them.
    zoDeleteCancelledActions();
    g_L = nullptr;
    g_wrefs_ref = LUA_NOREF;
  }
  zoAudioTeardown();
  zo_app_short_name.clear();
  // The next set-up starts afresh: its first render initialises again.
  g_failed = false;
  g_failure_message.clear();
  g_failure_traceback.clear();
  g_suspended = false;
  g_initialized = false;
  g_gamecenter_initialized = false;
}

void zoLuaReset() {
  // A game stopped by an error may have been half-way through changing its
  // state: it is not saved, as it is not when an error ends the process.
  if (!g_failed) zoSaveState();
  zoLuaTeardown();
  zoLuaSetup();
}

void zoLuaSuspend() {
  g_suspended = true;
  zoAudioSuspend();
}

void zoLuaResume() {
  g_suspended = false;
  if (!g_failed) zoAudioResume();
}

static void publish_world_rect(lua_State* L) {
  float left = zoGetViewPortLeftEdge(), right = zoGetViewPortRightEdge();
  float bottom = zoGetViewPortBottomEdge(), top = zoGetViewPortTopEdge();
  const struct {
    const char* key;
    float value;
  } fields[] = {{"left", left},          {"bottom", bottom}, {"right", right},
                {"top", top},            {"width", right - left},
                {"height", top - bottom}};
  for (const auto& f : fields) {
    lua_pushnumber(L, f.value);
    set_zo_field(L, f.key);
  }
}

void zoLuaRender() {
  if (!g_L || g_suspended || g_failed) return;
  if (!g_initialized) {
    zoInitGLState();
    zoAdjustViewportAspectRatio();
    publish_world_rect(g_L);
    zoLuaRunFile(g_start_script);
    g_initialized = true;
  }
  if (g_suspended || g_failed) return;
  const double start = zoOverlayShown() ? zoOverlayClock() : 0;
  zoInitGraphics();
  call_zo_func(g_L, "Render");
  zoFlushBatch();
  if (start > 0) zoOverlayAddDrawTime(zoOverlayClock() - start);
}

void zoLuaAdvance(double dt) {
  const double start = zoOverlayShown() ? zoOverlayClock() : 0;
  if (g_L && !g_suspended && !g_failed && zoLuaPushZoFunc(g_L, "Advance")) {
    lua_pushnumber(g_L, dt);
    zoLuaDoCall(g_L, 1, 0);
  }
  zoAudioGC();
  if (start > 0) zoOverlayAddUpdateTime(zoOverlayClock() - start);
}

void zoLuaGameCenterBecameAvailable() {
  if (g_gamecenter_initialized || !g_L || g_suspended || g_failed) return;
  if (zoLuaPushZoFunc(g_L, "GameCenterBecameAvailable")) {
    zoLuaDoCall(g_L, 0, 0);
    g_gamecenter_initialized = !g_failed;
  }
}

void zoLuaGarbageCollect() {
  if (!g_L) return;
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  lua_gc(g_L, LUA_GCCOLLECT, 0);
}
