/*
 * Switches trace writing on and off for both C++ callers and Lua scripts, and keeps the Lua
 * sampler in step with it. The script functions check their arguments and state, then use the same
 * start and stop calls as C++ code. Those calls, the frame counter and the script spans read
 * zo_trace_on to learn whether a trace is open.
 */
#include "profile/profile.h"

#include "base/game_files.h"
#include "base/trace.h"
#include "base/util.h"
#include "object/binding.h"
#include "object/lua_state.h"
#include "object/object.h"
#include "profile/lua_sampler.h"

bool zoProfileStart(const std::string& path, std::string* error) {
  if (!zoTraceOpen(path, error)) return false;
  // The sampler decides from zo_trace_on, so this must follow the open.
  zoLuaSamplerUpdate();
  return true;
}

bool zoProfileStop(std::string* error) {
  if (!zo_trace_on) return true;
  // Kept rather than returned at once, so the sampler is updated even when closing fails.
  const bool ok = zoTraceClose(error);
  zoLuaSamplerUpdate();
  return ok;
}

void zoProfileFrame() {
  if (!zo_trace_on) return;
  // Lua reports whole kilobytes and leftover bytes separately: 2048 and 512 give 2048.5.
  if (lua_State* L = zoLuaState())
    zoTraceCounter("Lua memory", lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
}

static int push_failure(lua_State* L, const std::string& message) {
  lua_pushnil(L);
  lua_pushstring(L, message.c_str());
  return 2;
}

int zo_StartProfile(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const std::string name = zoLuaExpectString(L, 1, "Expecting a file name in argument 1");
  // The data folder's rule for names is the game's: relative, no "..".
  if (!zoIsNameInsideGame(name)) return luaL_error(L, "Profile file %s is outside the game's data folder", name.c_str());
  // From here on failures return nil and a message; bad arguments above raise Lua errors.
  if (zo_app_short_name.empty()) return push_failure(L, "No data folder before zo.config.short_name is set");
  std::string error;
  const char* dir = zoAppDataDir(&error);
  if (!dir) return push_failure(L, error);
  const std::string path = std::string(dir) + "/" + name;
  if (!zoProfileStart(path, &error)) return push_failure(L, error);
  lua_pushstring(L, path.c_str());
  return 1;
}

int zo_StopProfile(lua_State* L) {
  if (!zo_trace_on) return push_failure(L, "No profile is being written");
  const std::string path = zoTracePath();
  std::string error;
  if (!zoProfileStop(&error)) return push_failure(L, error);
  lua_pushstring(L, path.c_str());
  return 1;
}

int zo_ProfileBegin(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  // Checked even with no trace open, so a bad name fails either way.
  const char* name = zoLuaExpectString(L, 1, "Expecting a span name in argument 1");
  if (zo_trace_on) zoTraceBeginScript(name);
  return 0;
}

int zo_ProfileEnd(lua_State* L) {
  zoTraceEndScript();
  return 0;
}

ZO_FUNCTION(StartProfile, zo_StartProfile);
ZO_FUNCTION(StopProfile, zo_StopProfile);
ZO_FUNCTION(ProfileBegin, zo_ProfileBegin);
ZO_FUNCTION(ProfileEnd, zo_ProfileEnd);
