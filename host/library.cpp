#include "host/library.h"

#include <chrono>
#include <string>

#include "base/resource.h"
#include "base/util.h"
#include "host/lua_host.h"
#include "host/module_cache.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/binding_fast.h"
#include "object/guard.h"

static int zo_import(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  int nargs = lua_gettop(L);
  const char* name = zoLuaExpectString(L, 1, "The import function requires a string argument.");
  std::string path = zoResourcePath(name, ".lua");
  int status;
  if (const std::string* cached = zoLuaReadCache(path.c_str())) {
    status = zoLuaLoadString(L, cached->data(), cached->size(), path.c_str());
  } else {
    ZOResource* resource = zoOpenResource(path.c_str());
    // The message's wording ("does no exist") is the documented one that
    // games may match: keep it as it is.
    if (!resource) return luaL_error(L, "File %s does no exist", path.c_str());
    status = zoLuaLoadResource(L, resource);
    zoCloseResource(resource);
  }
  if (status != 0) return lua_error(L);
  // Call the chunk with import's second and later arguments; unprotected, so
  // an error in the module is raised in the importing script.
  lua_replace(L, 1);
  lua_call(L, nargs - 1, LUA_MULTRET);
  return lua_gettop(L);
}

bool zo_fullscreen = false;
bool zo_quit = false;
bool zo_vsync = true;
bool zo_show_mouse_cursor = true;
double zo_fixed_update_time = 1.0 / 60;

void (*zo_script_log_hook)(const char* line) = nullptr;

static int zo_log(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  if (!lua_isstring(L, 1)) {
    zoLog("Unable to log NULL message");
    return 0;
  }
  lua_Debug ar;
  const char* source = "<<string>>";
  int line = -1;
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar)) {
    if (ar.source[0] == '@') source = ar.source + 1;
    line = ar.currentline;
  }
  std::string text = std::string(source) + ":" + std::to_string(line) + ": " + lua_tostring(L, 1);
  zoLog("%s", text.c_str());
  if (zo_script_log_hook) zo_script_log_hook(text.c_str());
  return 0;
}

static int zo_SetStartScript(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoLuaSetStartScript(zoLuaExpectString(L, 1, "Expecting a string argument"));
  return 0;
}

static int zo_SetRefreshParams(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  double step = zoArgNumber(L, 2);
  zo_vsync = lua_toboolean(L, 1);
  zo_fixed_update_time = step;
  return 0;
}

static int zo_SetFullScreen(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_fullscreen = lua_toboolean(L, 1);
  return 0;
}

static int zo_IsFullScreen(lua_State* L) {
  lua_pushboolean(L, zo_fullscreen);
  return 1;
}

static int zo_SetShowMouseCursor(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_show_mouse_cursor = lua_toboolean(L, 1);
  return 0;
}

static int zo_Quit(lua_State*) {
  zo_quit = true;
  return 0;
}

static int zo_SetAppShortName(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_app_short_name = zoLuaExpectString(L, 1, "Expecting one string argument");
  return 0;
}

// Services that exist only on mobile platforms: accepted and ignored here.
static int zo_GameCenterAvailable(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

static int zo_SubmitScore(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  return 0;
}

static int zo_SubmitAchievement(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  return 0;
}

static int zo_ShowLeaderboard(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoLuaExpectString(L, 1, "Expecting a string argument");
  return 0;
}

static int zo_OpenURL(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoLuaExpectString(L, 1, "Expecting a string argument");
  return 0;
}

// zo.Time(): seconds since the engine started, on a monotonic clock that
// never jumps with the wall clock; for games that time their own frames.
static const std::chrono::steady_clock::time_point engine_start = std::chrono::steady_clock::now();

double (*zo_time_hook)(double seconds) = nullptr;

static int zo_Time(lua_State* L) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - engine_start).count();
  lua_pushnumber(L, zo_time_hook ? zo_time_hook(seconds) : seconds);
  return 1;
}

// The host's own `zo` functions; every subsystem declares its own beside
// their code.
ZO_FUNCTION(SetStartScript, zo_SetStartScript);
ZO_FUNCTION(SetRefreshParams, zo_SetRefreshParams);
ZO_FUNCTION(SetFullScreen, zo_SetFullScreen);
ZO_FUNCTION(IsFullScreen, zo_IsFullScreen);
ZO_FUNCTION(SetShowMouseCursor, zo_SetShowMouseCursor);
ZO_FUNCTION(Quit, zo_Quit);
ZO_FUNCTION(GameCenterAvailable, zo_GameCenterAvailable);
ZO_FUNCTION(SubmitScore, zo_SubmitScore);
ZO_FUNCTION(SubmitAchievement, zo_SubmitAchievement);
ZO_FUNCTION(ShowLeaderboard, zo_ShowLeaderboard);
ZO_FUNCTION(OpenURL, zo_OpenURL);
ZO_FUNCTION(SetAppShortName, zo_SetAppShortName);
ZO_FUNCTION(Time, zo_Time);

// A library function run through the exception guard (object/guard.h);
// the function is the closure's upvalue.
static int guarded_call(lua_State* L) {
  return zoLuaCallCatching(L, reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1))));
}

static void push_guarded(lua_State* L, lua_CFunction f) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
  lua_pushcclosure(L, guarded_call, 1);
  zoLuaNoteLibraryFunction(L, -1, f);
}

void zoLuaOpenLibrary(lua_State* L) {
  push_guarded(L, zo_import);
  lua_setglobal(L, "import");
  push_guarded(L, zo_log);
  lua_setglobal(L, "log");
  // The table as luaL_register makes it (global and loaded module), filled
  // with the guarded functions.
  static const luaL_Reg none[] = {{nullptr, nullptr}};
  luaL_register(L, "zo", none);
  int count;
  const ZOLibraryFunction* functions = zoLibraryFunctions(&count);
  for (int i = 0; i < count; ++i) {
    lua_getfield(L, -1, functions[i].name);
    if (!lua_isnil(L, -1)) zoAbort("zohost", "zo.%s is registered twice", functions[i].name);
    lua_pop(L, 1);
    push_guarded(L, functions[i].function);
    lua_setfield(L, -2, functions[i].name);
  }
  lua_pop(L, 1);
}
