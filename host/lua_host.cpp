#include "host/lua_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "action/action.h"
#include "audio/audio.h"
#include "base/builtin_scripts.h"
#include "base/game_files.h"
#include "base/resource.h"
#include "base/trace.h"
#include "base/util.h"
#ifndef __EMSCRIPTEN__
#include "debug/debugger.h"
#endif
#include "host/game_files_lua.h"
#include "host/library.h"
#include "host/module_cache.h"
#include "object/binding.h"
#include "object/binding_fast.h"
#include "object/state.h"
#include "profile/lua_sampler.h"
#include "render/frame_setup.h"
#include "render/gl.h"
#include "render/overlay.h"
#include "render/scene_node.h"
#include "render/screen.h"

static bool g_gamecenter_initialized = false;
static char g_start_script[128] = "main";

// The order matters: a script may use what the ones before it defined, the
// method attacher needs every function it attaches, and the scene script
// creates the root last among the core scripts. "zohierachy" is spelt so on
// purpose: it is the script's published name, which tracebacks show.
static const char* const setup_scripts[] = {
    "zotimer", "zoutil", "zorefs",   "zoui",    "zotween", "zoanimator", "zohierachy",
    "zomath",  "zographics", "zoimage", "zoio", "zoscene", "zotext",     "zosprite",
};

void zoLuaSetStartScript(const char* name) {
  strncpy(g_start_script, name, sizeof g_start_script - 1);
  g_start_script[sizeof g_start_script - 1] = '\0';
}

const char* zoLuaStartScript() { return g_start_script; }

static void call_zo_func(lua_State* L, const char* name) {
  if (zoLuaPushZoFunc(L, name)) zoLuaDoCall(L, 0);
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
#ifndef __EMSCRIPTEN__
  std::string entry;
  if (status == 0 && zoGameEntry(resource->path.c_str(), &entry)) zoDebuggerScriptLoaded(chunk_name.c_str() + 1, entry);
#endif
  if (reader.error == 0) return status;
  lua_pop(L, 1);
  lua_pushfstring(L, "Error reading %s: %s", resource->path.c_str(), strerror(reader.error));
  return LUA_ERRFILE;
}

int zoLuaLoadString(lua_State* L, const char* text, size_t length, const char* path) {
  return luaL_loadbuffer(L, text, length, base_name(path));
}

void zoLuaRunFile(const char* name) {
  lua_State* L = zoLuaState();
  if (zoLuaIsSuspended() || zoLuaHasFailed() || !L) return;
  std::string path = zoResourcePath(name, ".lua");
  ZOResource* resource = zoOpenResource(path.c_str());
  if (!resource) {
    zoLog("File %s does not exist", path.c_str());
    return;
  }
  int status = zoLuaLoadResource(L, resource);
  zoCloseResource(resource);
  if (zoLuaCheckStatus(L, status)) zoLuaDoCall(L, 0);
}

static void run_builtin_scripts(lua_State* L) {
  for (const char* name : setup_scripts) {
    if (zoLuaIsSuspended() || zoLuaHasFailed()) break;
    const ZOBuiltinScript* script = zoFindBuiltinScript(name);
    if (!script) {
      zoAbort("zolua", "Built-in script %s is missing", name);
    }
    if (zoLuaCheckStatus(L, luaL_loadbuffer(L, script->text, script->length, name))) zoLuaDoCall(L, 0);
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
    zoAbort("zolua", "Cannot create lua state: not enough memory.");
  }
  zoLuaSetState(L);
  zoLuaSamplerAttach(L);
  zoLuaBuildMetatables(L);
  luaL_openlibs(L);
  zoLuaInstallGameLoader(L);
  zoLuaKeepTraceback(L);
  zoLuaOpenLibrary(L);
  zoLuaInstallFastPath(L);
#ifndef __EMSCRIPTEN__
  zoDebuggerStateReady(L);
#endif
  run_builtin_scripts(L);
  // Without the built-in scripts there is no `zo` to set up.
  if (zoLuaHasFailed()) return;

  lua_getglobal(L, "zo");
  lua_getfield(L, -1, "wrefs");
  zoLuaSetWrefsRef(luaL_ref(L, LUA_REGISTRYINDEX));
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
  if (lua_State* L = zoLuaState()) {
    // No engine list may point at a node once the collector frees them.
#ifndef __EMSCRIPTEN__
    zoDebuggerStateEnding(L);
#endif
    zoDeactivateAllScenes(L);
    zoLuaSamplerDetach();
    // Closing the state runs every engine object's finaliser. The live-object
    // count is not reset here: whatever remains afterwards is a leak, which
    // the client reports.
    lua_close(L);
    // The collector detached cancelled actions from their nodes; no run will
    // come to delete them.
    zoDeleteCancelledActions();
    zoLuaSetState(nullptr);
  }
  zoAudioTeardown();
  zo_app_short_name.clear();
  // The next set-up starts afresh: its first render initialises again.
  zoLuaClearFailure();
  zoLuaSetSuspended(false);
  zoLuaSetInitialized(false);
  g_gamecenter_initialized = false;
}

void zoLuaReset() {
  // A game stopped by an error may have been half-way through changing its
  // state: it is not saved, as it is not when an error ends the process.
  if (!zoLuaHasFailed()) zoSaveState();
  zoLuaTeardown();
  zoLuaSetup();
}

void zoLuaSuspend() {
  zoLuaSetSuspended(true);
  zoAudioSuspend();
}

void zoLuaResume() {
  zoLuaSetSuspended(false);
  if (!zoLuaHasFailed()) zoAudioResume();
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
  lua_State* L = zoLuaState();
  if (!L || zoLuaIsSuspended() || zoLuaHasFailed()) return;
  if (!zoLuaIsInitialized()) {
    zoInitGLState();
    zoAdjustViewportAspectRatio();
    publish_world_rect(L);
    {
      ZOTraceScope scope("start script");
      zoLuaRunFile(g_start_script);
    }
    zoLuaSamplerIdle();
    zoLuaSetInitialized(true);
  }
  if (zoLuaIsSuspended() || zoLuaHasFailed()) return;
  const double start = zoOverlayShown() ? zoOverlayClock() : 0;
  zoInitGraphics();
  {
    ZOTraceScope scope("zo.Render");
    call_zo_func(L, "Render");
    zoFlushBatch();
  }
  zoLuaSamplerIdle();
  if (start > 0) zoOverlayAddDrawTime(zoOverlayClock() - start);
}

void zoLuaAdvance(double dt) {
  const double start = zoOverlayShown() ? zoOverlayClock() : 0;
  lua_State* L = zoLuaState();
  if (L && !zoLuaIsSuspended() && !zoLuaHasFailed() && zoLuaPushZoFunc(L, "Advance")) {
    ZOTraceScope scope("zo.Advance");
    lua_pushnumber(L, dt);
    zoLuaDoCall(L, 1);
  }
  zoLuaSamplerIdle();
  zoAudioGC();
  if (start > 0) zoOverlayAddUpdateTime(zoOverlayClock() - start);
}

void zoLuaGameCenterBecameAvailable() {
  lua_State* L = zoLuaState();
  if (g_gamecenter_initialized || !L || zoLuaIsSuspended() || zoLuaHasFailed()) return;
  if (zoLuaPushZoFunc(L, "GameCenterBecameAvailable")) {
    zoLuaDoCall(L, 0);
    g_gamecenter_initialized = !zoLuaHasFailed();
  }
}

void zoLuaGarbageCollect() {
  lua_State* L = zoLuaState();
  if (!L) return;
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
}
