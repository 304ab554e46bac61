/*
 * Runs the engine's Lua host inside the test process and checks what scripts and C++ code each see
 * of it, from configuration to script errors. The in-process tests write scripts into a temporary
 * game directory, call setup(), push snippets through run, eval and logged, and compare the
 * resulting text and engine variables. Settings such as vsync and the quit flag are process-wide,
 * so tests that change those two put them back. Without an error handler a failing script ends the
 * process, so the death tests provoke that in a child process, while HostWithErrorHandler records
 * the error and carries on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/resource.h"
#include "base/util.h"
#include "client/client.h"
#include "client/error_screen.h"
#include "host/lua_host.h"
#include "input/entry.h"
#include "render/screen.h"
#include "support/script_host.h"

namespace {

using testing::ExitedWithCode;

class Host : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The short name is the one setting that set-up refuses to go without. Tests that need other
    // settings overwrite this file before they call setup().
    game_.write("config.lua", "zo.config.short_name = 'hosttest'\n");
  }
};

// config.lua sets only the short name here, so everything else read below, through Lua or through
// the engine's variables, is a default.
TEST_F(Host, ConfigurationDefaults) {
  setup();
  EXPECT_EQ(eval("zo.config.design_width .. 'x' .. zo.config.design_height"), "960x640");
  EXPECT_EQ(eval("zo.config.orientation"), "landscape");
  EXPECT_EQ(eval("zo.config.world_width .. ' ' .. zo.config.world_height"), "3 2");
  EXPECT_EQ(eval("zo.config.start_script"), "main");
  EXPECT_EQ(eval("zo.os .. ' ' .. zo.form_factor .. ' ' .. zo.performance_score"), "linux desktop 20");
  EXPECT_EQ(zo_app_short_name, "hosttest");
  EXPECT_STREQ(zoLuaStartScript(), "main");
  EXPECT_TRUE(zo_vsync);
  EXPECT_DOUBLE_EQ(zo_fixed_update_time, 1.0 / 60);
  EXPECT_TRUE(zo_show_mouse_cursor);
  EXPECT_FALSE(zo_fullscreen);
  EXPECT_FALSE(zoGetLetterBox());
  EXPECT_EQ(zoGetDisplayOrientation(), ZO_LANDSCAPE);
  float w, h;
  zoGetDesignScreenSize(&w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 640);
  // The view port is 2 units high, from -1 to 1. At 960x640 its width is 2 * 960 / 640 = 3, which
  // puts the side edges at -1.5 and 1.5.
  EXPECT_FLOAT_EQ(zoGetViewPortLeftEdge(), -1.5f);
  EXPECT_FLOAT_EQ(zoGetViewPortRightEdge(), 1.5f);
  EXPECT_FLOAT_EQ(zoGetViewPortBottomEdge(), -1);
  EXPECT_FLOAT_EQ(zoGetViewPortTopEdge(), 1);
  // The 3 units of width are spread over 960 design pixels.
  EXPECT_FLOAT_EQ(zoGetPixelWidth(), 3.0f / 960);
}

TEST_F(Host, ConfigurationIsApplied) {
  // The design size is taller than wide and wins over the orientation given next to it:
  // 'landscape' is asked for, portrait comes out.
  game_.write("config.lua",
              "zo.config.short_name = 'tall'\n"
              "zo.config.design_width, zo.config.design_height = 640, 960\n"
              "zo.config.orientation = 'landscape'\n"
              "zo.config.vsync = false\n"
              "zo.config.fixed_update_time = 0\n"
              "zo.config.letterbox = true\n"
              "zo.config.show_mouse_cursor = false\n"
              "zo.config.start_script = 'begin'\n");
  setup();
  EXPECT_EQ(eval("zo.config.orientation"), "portrait");
  EXPECT_EQ(zoGetDisplayOrientation(), ZO_PORTRAIT);
  EXPECT_FALSE(zo_vsync);
  EXPECT_EQ(zo_fixed_update_time, 0);
  EXPECT_TRUE(zoGetLetterBox());
  EXPECT_FALSE(zo_show_mouse_cursor);
  EXPECT_STREQ(zoLuaStartScript(), "begin");
  EXPECT_EQ(zo_app_short_name, "tall");
  // These are C++ variables that outlive the Lua state, so they are put back for the tests that
  // run later in the same process.
  zo_vsync = zo_show_mouse_cursor = true;
  zo_fixed_update_time = 1.0 / 60;
}

TEST_F(Host, LogNamesTheCallersFileAndLine) {
  game_.write("logger.lua", "\n\nlog(42)\nlog('text')\nlog(nil)\nlog({})\n");
  setup();
  EXPECT_EQ(logged("import('logger')"),
            "logger.lua:3: 42\nlogger.lua:4: text\nUnable to log NULL message\nUnable to log NULL message\n");
  // Chunks that were not loaded from a file have no file name.
  EXPECT_EQ(logged("log('hi')"), "<<string>>:1: hi\n");
  // Leaving the argument out is an error, unlike passing nil.
  EXPECT_EQ(run("log()"), "test:1: Expecting at least 1 args, got 0.");
}

// Unlike require, import keeps no result: the global count goes from 1 to 2 because the module's
// code runs again.
TEST_F(Host, ImportRunsTheModuleEachTimeWithArguments) {
  game_.write("mod.lua", "count = (count or 0) + 1\nlocal a, b = ...\nreturn a, b, count\n");
  game_.write("sub/deep.lua", "return 'deep'\n");
  setup();
  EXPECT_EQ(run("r1, r2, r3 = import('mod', 1, 2)"), "");
  EXPECT_EQ(eval("r1 .. ',' .. r2 .. ',' .. r3"), "1,2,1");
  EXPECT_EQ(run("x, y, z = import('mod')"), "");
  EXPECT_EQ(eval("tostring(x) .. ',' .. tostring(y) .. ',' .. z"), "nil,nil,2");
  // The 3 counts the module's results a, b and count, not the arguments: the module takes two of
  // those and drops 'c'.
  EXPECT_EQ(eval("select('#', import('mod', 'a', 'b', 'c'))"), "3");
  EXPECT_EQ(eval("import('sub/deep')"), "deep");
}

TEST_F(Host, ImportErrors) {
  game_.write("broken.lua", "this is not lua\n");
  game_.write("fails.lua", "error('inside')\n");
  game_.write("7.lua", "return 'seven'\n");
  setup();
  // Mistakes in the call itself are reported at the caller's line, while errors in the module,
  // whether in syntax or when run, carry the module's own file and line.
  EXPECT_EQ(run("import()"), "test:1: Expecting at least 1 args, got 0.");
  EXPECT_EQ(run("import({})"), "test:1: The import function requires a string argument.");
  EXPECT_EQ(run("import('nothere')"), "test:1: File " + prefix_ + "/nothere.lua does no exist");
  EXPECT_EQ(run("import('broken')"), "broken.lua:1: '=' expected near 'is'");
  EXPECT_EQ(run("import('fails')"), "fails.lua:1: inside");
  // A module that exists but cannot be read is no empty module.
  game_.write("sub.lua/keep", "");
  // Writing sub.lua/keep makes sub.lua a directory, so the file is found but reading it fails.
  EXPECT_EQ(run("import('sub')"), "Error reading " + prefix_ + "/sub.lua: Is a directory");
  // A number is accepted as a name.
  EXPECT_EQ(eval("import(7)"), "seven");
  // The errors are ordinary Lua errors: the state is still usable.
  EXPECT_EQ(eval("1 + 1"), "2");
}

TEST_F(Host, HostEntries) {
  setup();
  // Of the 200 characters only the first 127 are kept, and the cut raises no error.
  std::string longname(200, 'n');
  EXPECT_EQ(run("zo.SetStartScript('" + longname + "')"), "");
  EXPECT_EQ(std::string(zoLuaStartScript()), longname.substr(0, 127));
  EXPECT_EQ(run("zo.SetStartScript(12)"), "");
  EXPECT_STREQ(zoLuaStartScript(), "12");
  EXPECT_EQ(run("zo.SetStartScript({})"), "test:1: Expecting a string argument");

  EXPECT_EQ(eval("zo.IsFullScreen()"), "false");
  EXPECT_EQ(run("zo.SetFullScreen(0)"), "");  // 0 is true in Lua
  EXPECT_EQ(eval("zo.IsFullScreen()"), "true");
  EXPECT_EQ(run("zo.SetFullScreen(nil)"), "");
  EXPECT_EQ(eval("zo.IsFullScreen()"), "false");

  EXPECT_EQ(run("zo.SetRefreshParams(false, 0.02)"), "");
  EXPECT_FALSE(zo_vsync);
  EXPECT_DOUBLE_EQ(zo_fixed_update_time, 0.02);
  // Two different checks: a wrong type is refused by argument number, a missing argument by the
  // count.
  EXPECT_NE(run("zo.SetRefreshParams(true, 'fast')").find("bad argument #2"), std::string::npos);
  EXPECT_EQ(run("zo.SetRefreshParams(true)"), "test:1: Expecting at least 2 args, got 1.");
  zo_vsync = true;
  zo_fixed_update_time = 1.0 / 60;

  EXPECT_EQ(run("zo.SetShowMouseCursor(false)"), "");
  EXPECT_FALSE(zo_show_mouse_cursor);
  zo_show_mouse_cursor = true;

  EXPECT_EQ(run("zo.SetAppShortName({})"), "test:1: Expecting one string argument");
  EXPECT_EQ(run("zo.SetAppShortName('renamed')"), "");
  EXPECT_EQ(zo_app_short_name, "renamed");

  // The desktop has none of these services, yet the calls must succeed so that a game needs no
  // special case. Their arguments are still checked.
  EXPECT_EQ(eval("zo.GameCenterAvailable()"), "false");
  EXPECT_EQ(run("zo.SubmitScore(1, 2) zo.SubmitAchievement('a') zo.ShowLeaderboard('b') zo.OpenURL('c')"), "");
  EXPECT_EQ(run("zo.ShowLeaderboard({})"), "test:1: Expecting a string argument");
  EXPECT_EQ(run("zo.OpenURL(nil)"), "test:1: Expecting a string argument");
  EXPECT_EQ(run("zo.SubmitScore(1)"), "test:1: Expecting at least 2 args, got 1.");

  EXPECT_EQ(run("zo.SetOrientation('sideways')"), "test:1: Invalid orientation: sideways");
  EXPECT_EQ(run("zo.SetViewPort(1, 2, 3)"), "test:1: Expecting at least 4 args, got 3.");

  // zo.Quit only raises a flag here; the process runs on. The flag is process-wide, so it is
  // cleared before the call, to prove that the call sets it, and again afterwards.
  zo_quit = false;
  EXPECT_EQ(run("zo.Quit()"), "");
  EXPECT_TRUE(zo_quit);
  zo_quit = false;
}

TEST_F(Host, TimeIsMonotonicSecondsSinceStart) {
  setup();
  // The loop only passes some time. Equal readings are allowed here, since the clock may not have
  // moved between two close calls.
  ASSERT_EQ(run("t1 = zo.Time() local x = 0 for i = 1, 1e5 do x = x + i end t2 = zo.Time()"), "");
  EXPECT_EQ(eval("type(t1)"), "number");
  EXPECT_EQ(eval("t1 >= 0 and t2 >= t1"), "true");
  // Seconds, not milliseconds: this process has not run for hours.
  EXPECT_EQ(eval("t2 < 3600"), "true");
  // Two milliseconds of sleep let the next check ask for a strictly later time.
  usleep(2000);
  EXPECT_EQ(eval("zo.Time() > t2"), "true");
}

// The step of 0.5 taken while suspended is dropped, not saved up for the resume. The step sizes
// are exact in binary, so they print without rounding noise.
TEST_F(Host, AdvanceCallsHookUnlessSuspended) {
  setup();
  ASSERT_EQ(run("steps = {} function zo.Advance(dt) steps[#steps + 1] = dt end"), "");
  zoLuaAdvance(0.25);
  zoLuaSuspend();
  zoLuaAdvance(0.5);
  zoLuaResume();
  zoLuaAdvance(0.125);
  EXPECT_EQ(eval("table.concat(steps, ',')"), "0.25,0.125");
  ASSERT_EQ(run("zo.Advance = nil"), "");
  zoLuaAdvance(1);  // a missing hook is skipped
}

// A game written for the mobile game services runs on the desktop as if
// they never became available: the service says so and the hook never runs,
// while its frames go on.
TEST_F(Host, AGameCenterNeverBecomesAvailableOnTheDesktop) {
  setup();
  ASSERT_EQ(run("calls, steps = 0, 0\n"
                "function zo.GameCenterBecameAvailable() calls = calls + 1 end\n"
                "function zo.Advance() steps = steps + 1 end"),
            "");
  // The hook for steps runs ten times while the other stays at zero, so the zero is not just the
  // sign of a host that runs nothing.
  for (int i = 0; i < 10; ++i) zoLuaAdvance(0.1);
  EXPECT_EQ(eval("steps .. ' ' .. calls .. ' ' .. tostring(zo.GameCenterAvailable())"), "10 0 false");
  // If one ever did, the hook would run once per set-up.
  zoLuaGameCenterBecameAvailable();
  zoLuaGameCenterBecameAvailable();
  EXPECT_EQ(eval("calls"), "1");
}

TEST_F(Host, ResetRunsConfigurationAgainAndTeardownForgetsName) {
  game_.write("config.lua", "zo.config.short_name = 'again'\nlog('config ran')\n");
  testing::internal::CaptureStderr();
  setup();
  run("leftover = true");
  zoLuaReset();
  // The reset replaces the Lua state, so the fixture's pointer has to be fetched again before run
  // or eval uses it.
  L = zoLuaState();
  std::string out = testing::internal::GetCapturedStderr();
  // Once for the set-up and once for the reset.
  EXPECT_EQ(count_of(out, "config.lua:2: config ran"), 2);
  EXPECT_EQ(eval("leftover"), "nil");
  zoLuaTeardown();
  EXPECT_EQ(zoLuaState(), nullptr);
  EXPECT_TRUE(zo_app_short_name.empty());
}

TEST_F(Host, MissingStartAndConfigFilesAreLogged) {
  setup();
  testing::internal::CaptureStderr();
  // Here a missing file is logged and the call returns, whereas import raises an error for one.
  zoLuaRunFile("nothing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "File " + prefix_ + "/nothing.lua does not exist\n");
}

TEST_F(Host, TimersAndTableHelpers) {
  setup();
  // After 0.3 s the timer of 0.5 s has not fired; at 0.6 s it fires, and at 0.9 s it does not fire
  // again.
  EXPECT_EQ(run("fired = 0 zo.Timer(0.5, function() fired = fired + 1 end)\n"
                "zo.AdvanceGlobalTimers(0.3) first = fired\n"
                "zo.AdvanceGlobalTimers(0.3) zo.AdvanceGlobalTimers(0.3)"),
            "");
  EXPECT_EQ(eval("first .. ',' .. fired"), "0,1");
  // A timer given a table belongs to that table: a whole second of global time leaves it alone,
  // and only zo.AdvanceTimers with the same table moves it.
  EXPECT_EQ(run("mine = {} zo.Timer(0.1, function() own = true end, mine) zo.AdvanceGlobalTimers(1)"), "");
  EXPECT_EQ(eval("own"), "nil");
  EXPECT_EQ(run("zo.AdvanceTimers(0.1, mine)"), "");
  EXPECT_EQ(eval("own"), "true");
  EXPECT_EQ(run("zo.Timer(0.1, function() cleared = true end) zo.ClearGlobalTimers() zo.AdvanceGlobalTimers(1)"), "");
  EXPECT_EQ(eval("cleared"), "nil");

  EXPECT_EQ(eval("table.concat(zo.AddSpriteFiles({}, 'walk', 3), ' ')"), "walk_0001 walk_0002 walk_0003");
  // The values come in the order of their keys, a1 before b2, although the table lists them the
  // other way round. The key c has no digit and does not match.
  EXPECT_EQ(eval("table.concat(zo.MatchFields({b2 = 2, a1 = 1, c = 3}, '^%a%d$'), ',')"), "1,2");
  EXPECT_EQ(eval("table.tostring({a = 'x\"y'})"), "{\n    a = \"x\\\"y\",\n}");
  EXPECT_EQ(eval("table.tostring({{1}})"), "{\n    [1] = {\n        [1] = 1,\n    },\n}");
  EXPECT_EQ(eval("table.search({'a', 'b', 'c'}, 'c')"), "3");
  EXPECT_EQ(eval("table.search({'a'}, 'z')"), "nil");
  EXPECT_EQ(eval("(function() local t = {1, 2} table.append(t, {3, 4}) return table.concat(t, ',') end)()"), "1,2,3,4");
  // The clone is changed and the original keeps its 1, hence "1" followed by "2".
  EXPECT_EQ(eval("(function() local t = {a = 1} local c = table.clone(t) c.a = 2 return t.a .. c.a end)()"), "12");
  // The point lies 0.05 beyond the right edge: outside by itself, inside once a margin of 0.1
  // moves that edge to 1.1.
  EXPECT_EQ(eval("zo.SceneNodeContainsPoint({left = 0, right = 1, bottom = 0, top = 1}, 1.05, 0.5)"), "false");
  EXPECT_EQ(eval("zo.SceneNodeContainsPoint({left = 0, right = 1, bottom = 0, top = 1}, 1.05, 0.5, 0.1)"), "true");
}

TEST_F(Host, StoreRetrieveAndGlobals) {
  setup();
  EXPECT_EQ(eval("zo.Retrieve('k')"), "nil");
  // There is no zo.state table yet. Reading copes with that and gives nil, but storing is an
  // error.
  EXPECT_NE(run("zo.Store('k', 1)").find("attempt to index"), std::string::npos);
  EXPECT_EQ(run("zo.state = {} zo.Store('k', 'v') zo.Store('n', 3)"), "");
  EXPECT_EQ(eval("zo.Retrieve('k') .. zo.Retrieve('n')"), "v3");
  // A table is refused with a log line, not an error, and the key stays unset.
  std::string out = logged("zo.Store('t', {})");
  EXPECT_NE(out.find(": tried to store a value of type table for key t\n"), std::string::npos) << out;
  EXPECT_EQ(eval("zo.Retrieve('t')"), "nil");

  // Globals that exist already can still be assigned; only a new name is refused. The guard sits
  // in the metatable of _G, and the last line of this test takes it off again.
  EXPECT_EQ(run("existing = 1 zo.FixGlobals() existing = 2"), "");
  EXPECT_EQ(run("\n\nbrand_new = 1"), "test:3: Attempt to create new global: brand_new");
  EXPECT_EQ(run("setmetatable(_G, nil)"), "");
}

TEST_F(Host, MathsAndLuaTextFiles) {
  setup();
  // The global sin, cos and tan take degrees. The tangent is rounded to six decimals because
  // floating point need not give exactly 1.
  EXPECT_EQ(eval("sin(90) .. ' ' .. cos(0) .. ' ' .. math.floor(tan(45) * 1e6 + 0.5)"), "1 1 1000000");
  EXPECT_EQ(eval("zo.frames_per_sec * zo.secs_per_frame"), "1");
  EXPECT_EQ(eval("math.abs(zo.degrees_per_radian * zo.radians_per_degree - 1) < 1e-12"), "true");

  std::string file = game_.path() + "/saved.lua";
  // A round trip with the harder cases: quotes inside a string, a numeric key, a boolean and a
  // nested table.
  EXPECT_EQ(run("zo.Save('" + file + "', {name = 'a \"q\" b', n = 3, [1] = true, nested = {x = 1}})"), "");
  EXPECT_EQ(eval("(function() local t = zo.Load('" + file + "') return t.name .. t.n .. tostring(t[1]) .. t.nested.x end)()"),
            "a \"q\" b3true1");
  // The saved file is itself a Lua chunk that returns the table.
  EXPECT_EQ(read_file(file).rfind("return {\n", 0), 0u);
  std::string error = run("zo.Load('" + game_.path() + "/none.lua')");
  std::string expected = "Unable to load " + game_.path() + "/none.lua";
  // Only the end is compared, so whatever position stands before the message does not matter.
  EXPECT_EQ(error.substr(error.size() - expected.size()), expected);
  EXPECT_EQ(eval("zo.wrefs ~= nil and getmetatable(zo.wrefs).__mode"), "kv");
}

TEST_F(Host, WriteFormat) {
  setup();
  std::string file = game_.path() + "/w.lua";
  EXPECT_EQ(run("local f = io.open('" + file + "', 'w') zo.Write(f, {k = {7}}) zo.Write(f, 'str') f:close()"), "");
  // Names are written bare, numeric keys in brackets, and a string as a long bracket. Each value
  // written at the top level ends with a newline and no comma.
  EXPECT_EQ(read_file(file), "{\n  k = {\n    [1] = 7,\n  },\n}\n[[str]]\n");
}

// The VM the build runs: LuaJIT gives games `jit` and, through require, the
// FFI, as LÖVE does; PUC Lua has neither.
TEST_F(Host, VirtualMachine) {
  setup();
#ifdef LUAJIT_VERSION
  EXPECT_EQ(eval("type(jit) .. ' ' .. jit.version:sub(1, 6) .. ' ' .. tostring(jit.status())"), "table LuaJIT true");
  EXPECT_EQ(eval("tonumber(require('ffi').new('int[1]', 7)[0])"), "7");
  EXPECT_EQ(eval("package.loaded.ffi == require('ffi')"), "true");
#else
  EXPECT_EQ(eval("type(jit) .. ' ' .. tostring(package.preload.ffi)"), "nil nil");
#endif
}

// A script error raised in engine code unwinds its C++ frames: what they own
// is released, on either VM.
int g_unwound = 0;
// Counts its own destruction, which is how the test sees that a frame was unwound.
struct Owner {
  ~Owner() { ++g_unwound; }
};
// luaL_error does not return, so both locals are released only if raising the error unwinds this
// frame. A plain longjmp would skip their destructors.
int raise_while_owning(lua_State* L) {
  Owner owner;
  std::string text(100, 'x');  // on the heap: the leak checker would see it left behind
  return luaL_error(L, "raised with %d owned bytes", static_cast<int>(text.size()));
}

TEST_F(Host, ScriptErrorsUnwindEngineFrames) {
  setup();
  lua_register(L, "raise_while_owning", raise_while_owning);
  g_unwound = 0;
  EXPECT_EQ(error("raise_while_owning()"), "raised with 100 owned bytes");
  // Caught inside a loop hot enough to be compiled.
  EXPECT_EQ(eval("(function() local n = 0\n"
                 "  for i = 1, 200 do if not pcall(raise_while_owning) then n = n + 1 end end\n"
                 "  return n end)()"),
            "200");
  // One call through error() and 200 in the loop, counted from the zero set above.
  EXPECT_EQ(g_unwound, 201);
}

// What an error handler was given, and how often.
struct Reported {
  // The count tells a single report from repeated ones; the texts are those of the latest report.
  int calls = 0;
  std::string message, traceback;
} g_reported;

// Copies both texts, so that they can be checked long after the report.
void report(const std::string& message, const std::string& traceback) {
  ++g_reported.calls;
  g_reported.message = message;
  g_reported.traceback = traceback;
}

// With an error handler a script error stops the game instead of the
// process: nothing of the game runs until the next reset, which runs it
// afresh without saving what the broken game left in zo.state.
class HostWithErrorHandler : public Host {
 protected:
  void SetUp() override {
    Host::SetUp();
    g_reported = Reported();
    // Installed before the test calls setup(), so errors raised while config.lua runs are reported
    // too.
    zoLuaSetErrorHandler(report);
  }
  void TearDown() override {
    // The handler outlives the Lua state. Left in place, it would catch the script errors of later
    // tests.
    zoLuaSetErrorHandler(nullptr);
    Host::TearDown();
  }
};

TEST_F(HostWithErrorHandler, ErrorStopsTheGameUntilTheNextReset) {
  game_.write("config.lua", "zo.config.short_name = 'stopped'\nlog('config ran')\n");
  // Captures everything up to the reset, so that both runs of config.lua and the single error
  // report can be counted in one text.
  testing::internal::CaptureStderr();
  setup();
  // The save on disk holds n = 1 while memory holds 2. After the reset the restored value tells
  // whether the broken game's state was written.
  ASSERT_EQ(run("zo.state = {n = 1} zo.SaveState() zo.state.n = 2\n"
                "steps, keys = 0, 0\n"
                "zo.root:KeyDown(function() keys = keys + 1 end)\n"
                "function zo.Advance() steps = steps + 1 if steps == 2 then error('boom') end end"),
            "");
  // The second step raises its counter and then fails; the third and fourth must do nothing, so
  // steps stays at 2.
  for (int i = 0; i < 4; ++i) zoLuaAdvance(0.1);
  zoLuaKeyDown(ZO_KEY_A);
  zoLuaGameCenterBecameAvailable();
  game_.write("more.lua", "log('more ran')\n");
  // Running a file is refused as well once the game has failed: "more ran" must not show up in the
  // log.
  zoLuaRunFile("more");
  EXPECT_TRUE(zoLuaHasFailed());
  EXPECT_EQ(eval("steps .. ' ' .. keys"), "2 0") << "no hook or handler runs after the error";
  EXPECT_EQ(g_reported.calls, 1);
  EXPECT_EQ(g_reported.message, "test:4: boom");
  EXPECT_EQ(g_reported.traceback.rfind("stack traceback:\n\t[C]: in function 'error'\n\ttest:4: in function", 0), 0u)
      << g_reported.traceback;
  EXPECT_EQ(zoLuaFailureMessage(), g_reported.message);
  EXPECT_EQ(zoLuaFailureTraceback(), g_reported.traceback);

  zoLuaReset();
  L = zoLuaState();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(zoLuaHasFailed());
  EXPECT_EQ(zoLuaFailureMessage(), "");
  EXPECT_EQ(count_of(out, "config.lua:2: config ran"), 2) << out;
  EXPECT_EQ(count_of(out, "test:4: boom\nstack traceback:\n"), 1) << out;
  EXPECT_EQ(out.find("more ran"), std::string::npos) << out;
  EXPECT_EQ(out.find("ABORTING"), std::string::npos) << out;
  ASSERT_EQ(run("zo.RestoreState()"), "");
  EXPECT_EQ(eval("zo.state.n"), "1") << "the broken game's state is not saved";
  ASSERT_EQ(run("ran = 0 function zo.Advance() ran = ran + 1 end"), "");
  zoLuaAdvance(0.1);
  EXPECT_EQ(eval("ran"), "1");
}

TEST_F(HostWithErrorHandler, BrokenConfigurationLeavesAStoppedHost) {
  // The message is looked for anywhere in the report, since the last case is raised in a built-in
  // script and has a position in front.
  struct Case {
    const char* config_lua;
    const char* message;
  };
  const Case cases[] = {
      {"zo.config.short_name = 'x'\nerror('bad config')\n", "config.lua:2: bad config"},
      {"zo.config.short_name = 'x' this is no Lua\n", "config.lua:1: '=' expected near 'is'"},
      {"zo.config.design_width = 480\n", "zo.config.short_name not set.  Please set it in config.lua."},
  };
  for (const Case& c : cases) {
    // SetUp clears the record only once per test, so each case clears it again.
    g_reported = Reported();
    game_.write("config.lua", c.config_lua);
    testing::internal::CaptureStderr();
    setup();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(zoLuaHasFailed()) << c.config_lua;
    EXPECT_EQ(g_reported.calls, 1) << c.config_lua;
    EXPECT_NE(g_reported.message.find(c.message), std::string::npos) << g_reported.message;
    zoLuaAdvance(0.1);  // nothing to run, and nothing breaks
    // Teardown also clears the failure, which lets the next case start afresh.
    zoLuaTeardown();
    EXPECT_FALSE(zoLuaHasFailed());
  }
}

// A zero byte in an error does not end its text early: the log, the
// handler (which sends it to the development tool) and the error screen
// get all of it, the zero byte written as "\0".
TEST_F(HostWithErrorHandler, ZeroByteInAnErrorIsKeptEscaped) {
  // The doubled backslash leaves \0 for Lua to read, so the script's string holds a real zero
  // byte. The expected message holds a backslash and the digit 0 instead.
  struct Case {
    const char* config_lua;
    const char* message;
  };
  const Case cases[] = {
      {"zo.config.short_name = 'x'\nerror('a\\0b')\n", "config.lua:2: a\\0b"},
      // Raised in a built-in script and reported at the game's line.
      {"zo.config.short_name = 'x'\nzo.Load('no\\0such')\n",
       "config.lua:2: Unable to load no\\0such (raised in zoio:"},
  };
  for (const Case& c : cases) {
    g_reported = Reported();
    game_.write("config.lua", c.config_lua);
    testing::internal::CaptureStderr();
    setup();
    const std::string log = testing::internal::GetCapturedStderr();
    // Compares the start only: the second message goes on with a line number in the built-in
    // script.
    EXPECT_EQ(g_reported.message.rfind(c.message, 0), 0u) << g_reported.message;
    EXPECT_EQ(g_reported.message.find('\0'), std::string::npos);
    EXPECT_NE(log.find(g_reported.message + "\nstack traceback:\n"), std::string::npos) << log;
    const std::vector<ZOErrorScreenLine> screen =
        zoErrorScreenLines(zoLuaFailureMessage(), zoLuaFailureTraceback(), 200, 60);
    // Guards the index below, where the third line must be the whole message, unbroken.
    ASSERT_GE(screen.size(), 3u);
    EXPECT_EQ(screen[2].text, g_reported.message);
    zoLuaTeardown();
  }
}

TEST(HostDeathTest, ConfigWithoutShortNameIsFatal) {
  TempDir game;
  game.write("config.lua", "zo.config.design_width = 480\n");
  std::string prefix = game.path();
  // The block runs in a child process, so neither the prefix nor the half-made host reaches this
  // one. Line numbers of built-in scripts are matched as any digits, so that editing those scripts
  // does not break the test.
  EXPECT_EXIT(
      {
        zoSetResourcePrefix(prefix.c_str());
        zoLuaSetup();
      },
      ExitedWithCode(1),
      "^\\[string \"zoutil\"\\]:[0-9]+: zo.config.short_name not set.  Please set it in config.lua.\n"
      "stack traceback:\n(\t.*\n)+zolua:[0-9]+: ABORTING\n$");
}

TEST(HostDeathTest, MissingConfigIsLoggedThenSetupFails) {
  TempDir game;
  std::string prefix = game.path();
  // The missing file alone does not stop set-up. It is logged first, and set-up then fails because
  // nothing has set the short name.
  EXPECT_EXIT(
      {
        zoSetResourcePrefix(prefix.c_str());
        zoLuaSetup();
      },
      ExitedWithCode(1),
      "^File " + prefix + "/config.lua does not exist\n.*short_name not set.*\nstack traceback:\n(\t.*\n)+"
      "zolua:[0-9]+: ABORTING\n$");
}

TEST(HostDeathTest, UnreadableScriptsAreFatal) {
  TempDir game;
  // This makes config.lua a directory. Unlike a missing file, that is fatal at once, and no
  // traceback is expected because no script was running.
  game.write("config.lua/keep", "");
  std::string prefix = game.path();
  EXPECT_EXIT(
      {
        zoSetResourcePrefix(prefix.c_str());
        zoLuaSetup();
      },
      ExitedWithCode(1), "^Error reading " + prefix + "/config.lua: Is a directory\nzolua:[0-9]+: ABORTING\n$");
}

TEST(HostDeathTest, ScriptErrorsAreFatal) {
  // The message is a printf format as well as a regular expression: %s marks where the traceback
  // goes, and a case without it ignores that argument. A literal percent sign would have to be
  // doubled.
  struct Case {
    const char* config;
    const char* message;
  };
  // A fatal error's message comes first, as raised; a traceback follows
  // when the error came from running code.
  const char* traceback = "stack traceback:\n(\t.*\n)+";
  // An error object that is no string gets a fixed text, and error with level 0 adds no position,
  // so those two messages name no file. zo._Setup is defined by config.lua and called later in
  // set-up.
  const Case cases[] = {
      {"zo.config.short_name = 'x'\nerror('boom')\n", "^config.lua:2: boom\n%szolua:[0-9]+: ABORTING\n$"},
      {"zo.config.short_name = 'x' +\n", "^config.lua:2: unexpected symbol near '<eof>'\nzolua:[0-9]+: ABORTING\n$"},
      {"error({})\n", "^Unknown error \\(error object is not a string\\).\n%szolua:[0-9]+: ABORTING\n$"},
      {"zo.config.short_name = 'x'\nfunction zo._Setup() error('in setup', 0) end\n", "^in setup\n%szolua:[0-9]+: ABORTING\n$"},
      // Raised in a built-in script on the game's behalf: reported at the
      // game's line, which the traceback shows too.
      {"zo.config.short_name = 'x'\nzo.Translate(zo.Wrap(), 0, 0):Tween{x = 1, time = 'fast'}\n",
       "^config.lua:2: bad argument #4 to 'AddTween' \\(number expected, got string\\) \\(raised in zotween:[0-9]+\\)\n"
       "stack traceback:\n(\t.*\n)*\tconfig.lua:2: in main chunk\n(\t.*\n)*zolua:[0-9]+: ABORTING\n$"},
  };
  for (const Case& c : cases) {
    TempDir game;
    game.write("config.lua", c.config);
    std::string prefix = game.path();
    // A longer pattern would be cut here and lose its closing anchor, so the buffer must grow with
    // the messages.
    char pattern[512];
    snprintf(pattern, sizeof pattern, c.message, traceback);
    EXPECT_EXIT(
        {
          zoSetResourcePrefix(prefix.c_str());
          zoLuaSetup();
        },
        ExitedWithCode(1), pattern)
        << c.config;
  }
}

}  // namespace
