#include "tools/pack/game_check.h"

#include <lua.hpp>

#include "tools/pack/output.h"

namespace {

// config.lua runs with the compiler off (so that the count hook sees every
// instruction) and stops after this many: a loop that never ends stops the
// check, not the tool.
constexpr int kConfigInstructionLimit = 100 * 1000 * 1000;

// Scripts load under the chunk name "=?", so that a message begins "?:" and
// the whole path can replace it: Lua cuts long chunk names in its messages.
const char kChunkName[] = "=?";

std::string with_name(const std::string& message, const std::string& name) {
  if (message.compare(0, 2, "?:") == 0) return name + message.substr(1);
  return name + ": " + message;
}

void stop_running(lua_State* L, lua_Debug*) { luaL_error(L, "still running after %d instructions", kConfigInstructionLimit); }

bool is_script(const GameFile& file) {
  return file.name.size() > 4 && file.name.compare(file.name.size() - 4, 4, ".lua") == 0;
}

const char kConfigSetUp[] = R"(
  if jit then jit.off() end
  local function nothing() end
  zo = setmetatable({config = {}}, {__index = function() return nothing end})
  log = nothing
)";

}  // namespace

int zoCountScripts(const GameFiles& files) {
  int count = 0;
  for (const GameFile& file : files.files) count += is_script(file);
  return count;
}

int zoCheckScripts(const GameFiles& files, std::vector<std::string>* problems) {
  lua_State* L = luaL_newstate();
  if (!L) {
    problems->push_back("not enough memory for Lua");
    return 0;
  }
  int checked = 0;
  std::string text, error;
  for (const GameFile& file : files.files) {
    if (!is_script(file)) continue;
    ++checked;
    if (!zoPackReadFile(file.path, &text, &error)) {
      problems->push_back(error);
      continue;
    }
    if (luaL_loadbuffer(L, text.data(), text.size(), kChunkName) != 0) {
      const char* message = lua_tostring(L, -1);
      problems->push_back(with_name(message ? message : "cannot be loaded", file.name));
    }
    lua_settop(L, 0);
  }
  lua_close(L);
  return checked;
}

bool zoReadGameConfig(const std::string& path, GameConfig* config, std::string* problem) {
  std::string text;
  if (!zoPackReadFile(path, &text, problem)) return false;
  lua_State* L = luaL_newstate();
  if (!L) {
    *problem = "not enough memory for Lua";
    return false;
  }
  luaL_openlibs(L);
  bool ok = luaL_dostring(L, kConfigSetUp) == 0;
  if (ok) {
    lua_sethook(L, stop_running, LUA_MASKCOUNT, kConfigInstructionLimit);
    ok = luaL_loadbuffer(L, text.data(), text.size(), kChunkName) == 0 && lua_pcall(L, 0, 0, 0) == 0;
    lua_sethook(L, nullptr, 0, 0);
  }
  if (!ok) {
    const char* message = lua_tostring(L, -1);
    *problem = with_name(message ? message : "failed", "config.lua");
    lua_close(L);
    return false;
  }
  // Raw reads: no metamethod of the script's runs once the check is over.
  lua_getglobal(L, "zo");
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "config");
    lua_rawget(L, -2);
  }
  auto read_string = [L](const char* key) {
    std::string value;
    if (lua_istable(L, -1)) {
      lua_pushstring(L, key);
      lua_rawget(L, -2);
      if (lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        value.assign(text, length);
      }
      lua_pop(L, 1);
    }
    return value;
  };
  // A design size the engine would refuse keeps the default here: the page
  // only lays out the canvas with it.
  auto read_size = [L](const char* key, int fallback) {
    int value = fallback;
    if (lua_istable(L, -1)) {
      lua_pushstring(L, key);
      lua_rawget(L, -2);
      if (lua_type(L, -1) == LUA_TNUMBER) {
        const lua_Number n = lua_tonumber(L, -1);
        if (n >= 1 && n <= 16384) value = static_cast<int>(n);
      }
      lua_pop(L, 1);
    }
    return value;
  };
  config->design_width = read_size("design_width", config->design_width);
  config->design_height = read_size("design_height", config->design_height);
  config->short_name = read_string("short_name");
  config->title = read_string("title");
  config->start_script = read_string("start_script");
  if (config->start_script.empty()) config->start_script = "main";
  lua_close(L);
  if (config->short_name.empty()) {
    // The engine's own words for it.
    *problem = "config.lua: zo.config.short_name not set.  Please set it in config.lua.";
    return false;
  }
  return true;
}
