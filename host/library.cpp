#include "host/library.h"

#include <chrono>
#include <string>

#include "action/action.h"
#include "action/tween.h"
#include "audio/load_samples.h"
#include "audio/sample.h"
#include "audio/track.h"
#include "base/resource.h"
#include "base/util.h"
#include "host/game_files_lua.h"
#include "host/lua_host.h"
#include "host/module_cache.h"
#include "host/window_lua.h"
#include "image/image.h"
#include "image/render_target.h"
#include "image/text_node.h"
#include "image/vector.h"
#include "input/event.h"
#include "input/gamepad.h"
#include "input/poll.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/guard.h"
#include "object/state.h"
#include "particles/random.h"
#include "render/layer.h"
#include "render/overlay.h"
#include "render/scene_node.h"
#include "render/screen.h"
#include "threed/wavefront.h"
#include "web/json.h"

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

// The library, in the order the entries were laid down; each subsystem adds
// its entries here when it lands.
static const luaL_Reg zo_library[] = {
    {"SetStartScript", zo_SetStartScript},
    {"ReadFile", zo_ReadFile},
    {"ListFiles", zo_ListFiles},
    {"Secret", zo_Secret},
    {"SetViewPort", zo_SetViewPort},
    {"SetDesignScreenSize", zo_SetDesignScreenSize},
    {"SetRefreshParams", zo_SetRefreshParams},
    {"SetLetterBox", zo_SetLetterBox},
    {"SetOrientation", zo_SetOrientation},
    {"SetFullScreen", zo_SetFullScreen},
    {"IsFullScreen", zo_IsFullScreen},
    {"SetShowMouseCursor", zo_SetShowMouseCursor},
    {"Quit", zo_Quit},
    {"PushTint", zo_PushTint},
    {"PopTint", zo_PopTint},
    {"PushMatrix", zo_PushMatrix},
    {"PopMatrix", zo_PopMatrix},
    {"DrawUnitSquare", zo_DrawUnitSquare},
    {"DrawUnitCircle", zo_DrawUnitCircle},
    {"DrawRect", zo_DrawRect},
    {"DrawEllipse", zo_DrawEllipse},
    {"DrawSceneNode", zo_DrawSceneNode},
    {"InsertLayerFront", zo_InsertLayerFront},
    {"InsertLayerBack", zo_InsertLayerBack},
    {"InsertLayerAbove", zo_InsertLayerAbove},
    {"InsertLayerBelow", zo_InsertLayerBelow},
    {"RemoveFromLayer", zo_RemoveFromLayer},
    {"LayerSize", zo_LayerSize},
    {"AddEventHandler", zo_AddEventHandler},
    {"AddMouseHandler", zo_AddMouseHandler},
    {"AddMouseDownHandler", zo_AddMouseDownHandler},
    {"AddMouseUpHandler", zo_AddMouseUpHandler},
    {"AddMouseMoveHandler", zo_AddMouseMoveHandler},
    {"AddMouseEnterHandler", zo_AddMouseEnterHandler},
    {"AddMouseExitHandler", zo_AddMouseExitHandler},
    {"AddTouchHandler", zo_AddTouchHandler},
    {"AddTouchDownHandler", zo_AddTouchDownHandler},
    {"AddTouchUpHandler", zo_AddTouchUpHandler},
    {"AddTouchMoveHandler", zo_AddTouchMoveHandler},
    {"AddTouchEnterHandler", zo_AddTouchEnterHandler},
    {"AddTouchExitHandler", zo_AddTouchExitHandler},
    {"AddPointerHandler", zo_AddPointerHandler},
    {"AddPointerDownHandler", zo_AddPointerDownHandler},
    {"AddPointerUpHandler", zo_AddPointerUpHandler},
    {"AddPointerMoveHandler", zo_AddPointerMoveHandler},
    {"AddPointerEnterHandler", zo_AddPointerEnterHandler},
    {"AddPointerExitHandler", zo_AddPointerExitHandler},
    {"AddKeyHandler", zo_AddKeyHandler},
    {"AddKeyUpHandler", zo_AddKeyUpHandler},
    {"AddKeyDownHandler", zo_AddKeyDownHandler},
    {"AddTextHandler", zo_AddTextHandler},
    {"PropagateEvent", zo_PropagateEvent},
    {"MakeSceneNodeExclusive", zo_MakeSceneNodeExclusive},
    {"LoadImages", zo_LoadImages},
    {"LoadFont", zo_LoadFont},
    {"DefaultFont", zo_DefaultFont},
    {"LayOutText", zo_LayOutText},
    {"LoadModels", zo_LoadModels},
    {"Vector", zo_Vector},
    {"GenerateVectorColumn", zo_GenerateVectorColumn},
    {"FillVectorColumnsWithImageQuads", zo_FillVectorColumnsWithImageQuads},
    {"SaveState", zo_SaveState},
    {"RestoreState", zo_RestoreState},
    {"GameCenterAvailable", zo_GameCenterAvailable},
    {"SubmitScore", zo_SubmitScore},
    {"SubmitAchievement", zo_SubmitAchievement},
    {"ShowLeaderboard", zo_ShowLeaderboard},
    {"OpenURL", zo_OpenURL},
    {"SetAppShortName", zo_SetAppShortName},
    {"SampleAccelerometer", zo_SampleAccelerometer},
    {"ReadGamePadState", zo_ReadGamePadState},
    {"IsKeyDown", zo_IsKeyDown},
    {"IsMouseDown", zo_IsMouseDown},
    {"MousePosition", zo_MousePosition},
    {"FromJSON", zo_FromJSON},
    {"ToJSON", zo_ToJSON},
    {"AddTween", zo_AddTween},
    {"AddAction", zo_AddAction},
    {"ExecuteActions", zo_ExecuteActions},
    {"Time", zo_Time},
    {"LoadSamples", zo_LoadSamples},
    {"PlaySampleOnce", zo_PlaySampleOnce},
    {"PlayTrack", zo_PlayTrack},
    {"PauseTrack", zo_PauseTrack},
    {"StopTrack", zo_StopTrack},
    {"RewindTrack", zo_RewindTrack},
    {"QueueSampleInTrack", zo_QueueSampleInTrack},
    {"SetTrackLoop", zo_SetTrackLoop},
    {"TrackQueueSize", zo_TrackQueueSize},
    {"TrackNumPlayed", zo_TrackNumPlayed},
    {"TrackNumPending", zo_TrackNumPending},
    {"TrackDequeuePlayed", zo_TrackDequeuePlayed},
    {"SampleNumDataPoints", zo_SampleNumDataPoints},
    {"SampleFrequency", zo_SampleFrequency},
    {"SampleLength", zo_SampleLength},
    // The methods Int, Num and Bool of zo.Random generators.
    {"NextRandomInt", zo_NextRandomInt},
    {"NextRandomNumber", zo_NextRandomNumber},
    {"NextRandomBool", zo_NextRandomBool},
    {"ShowFrameOverlay", zo_ShowFrameOverlay},
    {"SetTitle", zo_SetTitle},
    {"SetIcon", zo_SetIcon},
    {"SetCursor", zo_SetCursor},
    {"GetClipboard", zo_GetClipboard},
    {"SetClipboard", zo_SetClipboard},
    {nullptr, nullptr},
};

// A library function run through the exception guard (object/guard.h);
// the function is the closure's upvalue.
static int guarded_call(lua_State* L) {
  return zoLuaCallCatching(L, reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1))));
}

static void push_guarded(lua_State* L, lua_CFunction f) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
  lua_pushcclosure(L, guarded_call, 1);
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
  for (const luaL_Reg* entry = zo_library; entry->name; ++entry) {
    push_guarded(L, entry->func);
    lua_setfield(L, -2, entry->name);
  }
  lua_pop(L, 1);
}
