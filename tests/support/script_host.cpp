/*
 * Runs Lua snippets against the engine from a test and hands back errors, values or log output as
 * strings. SetUp() prepares the files, and setup() must then create the Lua state before run(),
 * error(), eval() or logged() is used. TearDown() closes the state and checks that no engine
 * object outlived it.
 */
#include "support/script_host.h"

#include "base/resource.h"
#include "host/lua_host.h"
#include "object/object.h"
#include "render/screen.h"

void ScriptTest::SetUp() {
  use_temp_home();  // resets save the game's state there
  prefix_ = game_.path();
  game_.write("config.lua", "zo.config.short_name = 'scripttest'\n");
  live_before_ = zoNumLiveObjects();
}

void ScriptTest::TearDown() {
  zoLuaTeardown();
  zoResetScreen();
  EXPECT_EQ(zoNumLiveObjects(), live_before_) << "objects outlived the script state";
}

void ScriptTest::setup() {
  zoSetResourcePrefix(prefix_.c_str());
  zoLuaSetup();
  L = zoLuaState();
  ASSERT_NE(L, nullptr);
}

std::string ScriptTest::run(const std::string& code) {
  // Loading and calling both leave their error message on top of the stack, so one branch serves
  // both.
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 0, 0)) {
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
    lua_pop(L, 1);
    return message;
  }
  return "";
}

std::string ScriptTest::error(const std::string& code) {
  std::string message = run(code);
  // "test:1: Scene node already active" becomes "Scene node already active": everything up to the
  // first space is cut.
  if (message.rfind("test:", 0) == 0) message = message.substr(message.find(' ') + 1);
  return message;
}

std::string ScriptTest::eval(const std::string& expression) {
  std::string code = "return tostring(" + expression + ")";
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 1, 0)) {
    std::string message = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }
  std::string value = lua_tostring(L, -1);
  lua_pop(L, 1);
  return value;
}

std::string ScriptTest::logged(const std::string& code) {
  testing::internal::CaptureStderr();
  std::string failure = run(code);
  // The capture ends before the check, so a failure report is not swallowed by it.
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(failure, "") << code;
  return out;
}

const char kHotLoopLua[] =
    "function hot(f, n)\n"
    "  local r\n"
    "  for i = 1, n or 300 do\n"
    "    local ok, v = pcall(f, i)\n"
    "    if not ok then return 'error at ' .. i .. ': ' .. tostring(v):gsub('^test:%d+: ', '') end\n"
    "    r = v\n"
    "  end\n"
    "  return tostring(r)\n"
    "end\n";
