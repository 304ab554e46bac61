// A fixture that sets up the real script host on a throw-away game directory
// and runs Lua text in it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/lua_host.h"
#include "host/resource.h"
#include "render/screen.h"
#include "support/test_support.h"

class ScriptHostTest : public testing::Test {
 protected:
  void SetUp() override {
    use_temp_home();
    prefix_ = game_.path();
    game_.write("config.lua", "zo.config.short_name = 'scripthost'\n");
  }
  void TearDown() override {
    zoLuaTeardown();
    zoResetScreen();
  }
  void setup() {
    zoSetResourcePrefix(prefix_.c_str());
    zoLuaSetup();
    L = zoLuaState();
    ASSERT_NE(L, nullptr);
  }
  // Runs Lua text; returns the error message, or "" on success.
  std::string run(const std::string& code) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 0, 0)) {
      std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
      lua_pop(L, 1);
      return message;
    }
    return "";
  }
  // Evaluates a Lua expression to text with tostring; errors come back as
  // "error: <message>".
  std::string eval(const std::string& expression) {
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
  // Runs Lua text that must succeed and returns what it logged.
  std::string logged(const std::string& code) {
    testing::internal::CaptureStderr();
    std::string error = run(code);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "") << code;
    return out;
  }

  TempDir game_;
  std::string prefix_;
  lua_State* L = nullptr;
};
