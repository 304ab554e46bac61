// A fixture that sets up the real script host on a throw-away game directory
// and runs Lua through it.
#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "support/test_support.h"

// Lua that defines hot(f, n): calls f(i) for i = 1..n (300 by default, enough
// for LuaJIT to compile the loop) and returns what the last call returned, or
// the first error with its iteration ("error at 200: <message without the
// chunk's position>").
extern const char kHotLoopLua[];

class ScriptTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets up the host (config.lua is written by SetUp; tests may replace it).
  void setup();
  // Runs Lua text as the chunk "test"; returns the error message, or "".
  std::string run(const std::string& code);
  // The same, with the "test:<line>: " position prefix removed.
  std::string error(const std::string& code);
  // Evaluates an expression to its tostring() text, or "error: ...".
  std::string eval(const std::string& expression);
  // What running `code` logged (it must not fail).
  std::string logged(const std::string& code);

  TempDir game_;
  std::string prefix_;
  lua_State* L = nullptr;
  int live_before_ = 0;
};
