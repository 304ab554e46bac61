// The trace recorder and the Lua sampler inside the engine's process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/trace.h"
#include "profile/lua_sampler.h"
#include "render/overlay.h"
#include "support/script_host.h"
#include "support/test_support.h"
#include "support/trace_reader.h"

namespace {

TEST(Trace, NamesAreAlwaysValidJSONStrings) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"update", "\"update\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"tab\there\nnew", "\"tab\\u0009here\\u000anew\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE\""},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong
      // form and an encoded surrogate each become U+FFFD.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {std::string("zero\0byte", 9), "\"zero\\u0000byte\""},
  };
  for (const auto& c : cases) EXPECT_EQ(zoTraceJSONString(c.text), c.json) << c.text;
}

TEST(Trace, SpansLeftOpenEndWithTheSpanOrTheTraceAroundThem) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(zoTraceOpen(dir.path() + "/one.json", &error)) << error;
  EXPECT_FALSE(zoTraceOpen(dir.path() + "/two.json", &error));
  EXPECT_EQ(error, "A profile is already being written to " + dir.path() + "/one.json");
  const unsigned outer = zoTraceBegin("outer");
  zoTraceBeginScript("script \"span\"");
  zoTraceEnd(outer);  // ends the script's span too
  zoTraceEndScript();  // nothing left to end
  const unsigned stale = zoTraceBegin("left open");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(zoTraceClose(&error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Profile written to " + dir.path() + "/one.json\n");
  EXPECT_EQ(trace_summary(dir.path() + "/one.json"),
            "M 0 process_name\nM 1 thread_name\nM 2 thread_name\nX 1 left open\nX 1 outer\nX 1 script \"span\"");

  // A span of the closed trace ends nothing in the next one.
  ASSERT_TRUE(zoTraceOpen(dir.path() + "/two.json", &error)) << error;
  const unsigned fresh = zoTraceBegin("fresh");
  zoTraceEnd(stale);
  zoTraceBeginScript("inside fresh");
  zoTraceEnd(fresh);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(zoTraceClose(&error)) << error;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(trace_summary(dir.path() + "/two.json"),
            "M 0 process_name\nM 1 thread_name\nM 2 thread_name\nX 1 fresh\nX 1 inside fresh");
  EXPECT_TRUE(zoTraceClose(&error)) << "closing no trace succeeds";
}

class Sampler : public ScriptTest {
 protected:
  // Loads `code` as the game's file "busy.lua" and runs it.
  void run_game_file(const std::string& code) {
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "@busy.lua"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  }
};

TEST_F(Sampler, TheOverlaysSecondPageListsTheBusiestFunctions) {
  setup();
  run_game_file("function busy()\n"
                "  local s = 0\n"
                "  for i = 1, 100000 do\n"
                "    s = s + math.sin(i)\n"
                "  end\n"
                "  return s\n"
                "end\n"
                "function caller() local s = busy() return s end\n");
  zoCycleOverlay();
  EXPECT_EQ(zoOverlayPage(), 1);
  zoCycleOverlay();
  ASSERT_EQ(zoOverlayPage(), 2);
  // The page shows the last whole second: run until one has passed.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (zoLuaSamplerTop(5).empty() && std::chrono::steady_clock::now() < give_up) {
    ASSERT_EQ(run("caller()"), "");
    zoLuaSamplerIdle();
  }
  const std::vector<ZOSampledFunction> top = zoLuaSamplerTop(5);
  // The two lead; a sample in the collector (compiling each call's chunk
  // makes garbage) may come after them.
  ASSERT_GE(top.size(), 2u);
  EXPECT_EQ(top[0].name, "caller (busy.lua:8)");
  EXPECT_EQ(top[1].name, "busy (busy.lua:1)");
  EXPECT_GE(top[0].total_ms, top[1].total_ms);
  EXPECT_GT(top[1].self_ms, top[0].self_ms);
  zoOverlayFrame();
  const std::string text = zoOverlayText();
  EXPECT_EQ(text.rfind("LUA FUNCTIONS, LAST SECOND\n", 0), 0u) << text;
  EXPECT_NE(text.find("busy (busy.lua:1)"), std::string::npos) << text;

  zoCycleOverlay();
  EXPECT_EQ(zoOverlayPage(), 0);
  EXPECT_EQ(lua_gethook(L), nullptr) << "no hook is left once nobody samples";
}

#ifndef LUAJIT_VERSION
// PUC Lua has one hook a thread: the sampler leaves another's in place.
void foreign_hook(lua_State*, lua_Debug*) {}

TEST_F(Sampler, AnotherHookKeepsItsPlace) {
  setup();
  lua_sethook(L, foreign_hook, LUA_MASKLINE, 0);
  testing::internal::CaptureStderr();
  zoLuaSamplerWantTop(true);
  ASSERT_EQ(run("local s = 0 for i = 1, 3000000 do s = s + i end"), "");
  EXPECT_EQ(lua_gethook(L), foreign_hook);
  zoLuaSamplerWantTop(false);
  EXPECT_EQ(lua_gethook(L), foreign_hook);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Lua samples are not taken while another hook is installed"),
            std::string::npos);
  lua_sethook(L, nullptr, 0, 0);
}
#endif

}  // namespace
