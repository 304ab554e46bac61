// Runs the real executables on small game directories. Needs an X display
// (the test command starts Xvfb).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/game.h"

namespace {

// Judges the engine from outside by exit status, logged lines and captured frames, with small Lua
// scripts as probes. The headless tests write a game, pass frame numbers and input as arguments,
// run the process to its end and compare what it printed. The window tests start the client as a
// child process, find its window, wait for the script to log "ready", act on the window and then
// wait for the exit. That order matters, because input sent before the script has installed its
// handlers would go unheard. Status 0 stands for a normal end, 1 for a configuration or script
// error and 2 for a bad option.
const std::string& headless = kHeadless;
const std::string& client = kClient;

TEST(Headless, PublishesTheWorldRectangleBeforeTheStartScript) {
  Game game(
      "log(string.format('world %g %g %g %g %g %g', zo.left, zo.bottom, zo.right, zo.top, zo.width, zo.height))\n");
  RunResult r = game.run_headless({"--frames", "3"});
  ASSERT_EQ(r.status, 0) << r.output;
  // Comparing the whole output, not a part of it, also shows that a good run logs nothing of its
  // own.
  EXPECT_EQ(r.output, "main.lua:1: world -1.5 -1 1.5 1 3 2\n");
}

// No --frames is given, so the script itself has to end the run through zo.Quit.
TEST(Headless, CountsFramesAndFixedSteps) {
  Game game;
  // Render runs before the steps of its frame. Five frames make 10 steps, so when renders reaches
  // 6 the next step is number 11.
  game.write("game/main.lua",
             "renders, advances = 0, 0\n"
             "function zo.Render() renders = renders + 1 end\n"
             "function zo.Advance(dt)\n"
             "  advances = advances + 1\n"
             "  if renders == 6 then log(renders .. ' ' .. advances .. ' ' .. dt) zo.Quit() end\n"
             "end\n");
  // Two fixed steps of 1/60 s for every simulated frame of 1/30 s.
  RunResult r = game.run_headless({"--dt", "0.0333333333333333"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("main.lua:5: 6 11 0.016666666666667\n"), std::string::npos) << r.output;
  // The two lines are steps 11 and 12, both in frame 6. Quitting in step 11 must not cut off step
  // 12, and a seventh frame would not log, since renders would then be 7.
  EXPECT_EQ(count_of(r.output, "main.lua:5:"), 2) << "zo.Quit ends the loop after the current frame";
}

// Game without arguments leaves main.lua unwritten. Five frames are run so that a message repeated
// every frame would be counted more than once.
TEST(Headless, MissingStartScriptIsLoggedOnceAndTheGameRuns) {
  Game game;
  RunResult r = game.run_headless({"--frames", "5"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(count_of(r.output, "File " + game.path() + "/main.lua does not exist\n"), 1) << r.output;
}

TEST(Headless, StartScriptFromConfiguration) {
  Game game("log('wrong script')", "zo.config.start_script = 'levels/first'\n");
  // The configured name has a directory and no extension, and must lead to levels/first.lua. The
  // script quits at once, so the 100 frames are only an upper limit.
  game.write("game/levels/first.lua", "log('first level') zo.Quit()\n");
  RunResult r = game.run_headless({"--frames", "100"});
  ASSERT_EQ(r.status, 0) << r.output;
  // Exact equality also proves that main.lua did not run as well, since it would have logged
  // "wrong script".
  EXPECT_EQ(r.output, "first.lua:1: first level\n");
}

TEST(Headless, ConfigurationErrorStopsBeforeAnyWindow) {
  Game game;
  // Replaces the whole config.lua, including what Game put there, so that short_name is left
  // unset.
  game.write("game/config.lua", "zo.config.design_width = 480\n");
  RunOptions o = game.options();
  o.env["DISPLAY"] = "";  // a window attempt would fail loudly
  // Calls run_process directly because the changed DISPLAY has to go in with the options;
  // run_headless takes only arguments.
  RunResult r = run_process({headless, game.path()}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("zo.config.short_name not set.  Please set it in config.lua.\nstack traceback:\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("glfw"), std::string::npos) << r.output;
}

TEST(Headless, ScriptErrorsAbortWithStatusOne) {
  struct Case {
    const char* main_lua;
    const char* message;
  };
  // One case for each point where a script can fail: while the start script runs, in Render, in
  // Advance, and while it is parsed. In the last, Lua takes "syntax" for a variable and wants '='
  // before the next word; nothing was running, so no stack traceback follows the message.
  const Case cases[] = {
      {"error('at start')", "main.lua:1: at start\nstack traceback:\n"},
      {"function zo.Render() local x = nil; x.field = 1 end",
       "main.lua:1: attempt to index local 'x' (a nil value)\nstack traceback:\n\tmain.lua:1: in function"},
      {"function zo.Advance() import('missing') end", "does no exist\nstack traceback:\n"},
      {"syntax error here", "main.lua:1: '=' expected near 'error'\nzolua:"},
  };
  for (const Case& c : cases) {
    Game game(c.main_lua);
    RunResult r = game.run_headless({"--frames", "5"});
    EXPECT_EQ(r.status, 1) << c.main_lua << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(": ABORTING\n"), std::string::npos) << r.output;
  }
}

TEST(Headless, CapturesTheWindow) {
  Game game("", "zo.config.design_width, zo.config.design_height = 480, 320\n");
  std::string png = game.file("frame.png");
  // The argument is FRAME:FILE, here frame 2 of 3, so the run goes on after the picture is taken.
  RunResult r = game.run_headless({"--frames", "3", "--capture", "2:" + png});
  ASSERT_EQ(r.status, 0) << r.output;
  Image image = read_png(png);
  // The window is twice the design size: 480 x 320 becomes 960 x 640.
  ASSERT_EQ(image.width, 960);
  ASSERT_EQ(image.height, 640);
  // The centre of the window. The channels are unsigned bytes, so their sum is 0 only if all three
  // are 0.
  const unsigned char* p = image.at(480, 320);
  EXPECT_EQ(p[0] + p[1] + p[2], 0);  // an empty scene is cleared to black
}

TEST(Headless, CtrlEscQuitsAfterTheFrameAndCtrlFResets) {
  Game game("renders = 0 function zo.Render() renders = renders + 1 end\n"
            "function zo.Advance() if renders == 3 then log('frame 3 done') end end\n",
            "log('config ran')\n");
  // There is no key_up for lctrl, so ctrl must still count as held after the reset for the esc in
  // frame 3 to quit.
  game.write("input.txt",
             "# ctrl held from frame 2\n"
             "2 key_down lctrl\n"
             "2 key_down F\n"
             "2 key_up F\n"
             "3 key_down esc\n");
  RunResult r = game.run_headless({"--input", game.file("input.txt"), "--frames", "100"});
  ASSERT_EQ(r.status, 0) << r.output;
  // Ctrl+F resets the host before frame 3 (config runs again); Ctrl+Esc at
  // frame 3 lets that frame finish and ends the loop.
  EXPECT_EQ(count_of(r.output, "config.lua:2: config ran"), 2) << r.output;
  // After the reset the script's globals start anew, so renders is 1, not 3, in the frame that
  // quits.
  EXPECT_EQ(count_of(r.output, "frame 3 done"), 0) << "the reset restarted the frame count";
}

TEST(Headless, BadOptionsAreReported) {
  Game game;
  game.write("bad.txt", "1 key_down nokey\n");
  game.write("bad2.txt", "x mouse_move 1 2\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Frames count from 1, which is why capture frame 0 is refused like a malformed argument. Errors
  // inside an input file name the file and its line.
  const Case cases[] = {
      {{"--frames"}, "--frames needs a whole number"},
      {{"--frames", "ten"}, "--frames needs a whole number"},
      {{"--dt", "0"}, "--dt needs a positive number"},
      {{"--capture", "nofile"}, "--capture needs FRAME:FILE.png"},
      {{"--capture", "0:x.png"}, "--capture needs FRAME:FILE.png"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--input", game.file("none.txt")}, "cannot read input file"},
      {{"--input", game.file("bad.txt")}, "bad.txt:1: unknown key name 'nokey'"},
      {{"--input", game.file("bad2.txt")}, "bad2.txt:1: bad frame number"},
  };
  for (const Case& c : cases) {
    RunResult r = game.run_headless(c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("usage: kelvane-headless"), std::string::npos);
  }
}

TEST(HeadlessInput, HandlersSeeWorldAndLocalPositions) {
  // One world unit is 320 window pixels; world (0, 0) is pixel (480, 320).
  Game game(
      "local function show(e) return string.format('%s %g %g %g %g', e.event or '?', e.x, e.y, e.orig_x, e.orig_y) end\n"
      "local target = zo.Rect(-0.25, -0.25, 0.25, 0.25)\n"
      "target:MouseDown(function(e) log('down ' .. show(e) .. ' button ' .. e.button) end, -0.25, -0.25, 0.25, 0.25)\n"
      "target:MouseEnter(function(e) log('enter ' .. show(e)) end, -0.25, -0.25, 0.25, 0.25)\n"
      "target:MouseExit(function(e) log('exit ' .. show(e)) end, -0.25, -0.25, 0.25, 0.25)\n"
      "target:KeyDown(function(e) log('key ' .. e.key .. ' ' .. e.event) end)\n"
      "zo.root.child = target:Translate(0.5, 0.25)\n");
  // Pixel y grows downwards and world y upwards: (640, 240) gives x = (640 - 480) / 320 = 0.5 and
  // y = (320 - 240) / 320 = 0.25.
  game.write("input.txt",
             "1 mouse_move 100 100\n"
             "2 mouse_move 640 240\n"   // world (0.5, 0.25): inside, enters
             "3 mouse_move 650 250\n"   // still inside: no second enter
             "3 mouse_down 1 640 240\n"
             "4 mouse_move 100 100\n"   // leaves
             "5 mouse_down 2 100 100\n"  // outside the area: nothing
             "6 key_down A\n");
  RunResult r = game.run_headless({"--input", game.file("input.txt"), "--frames", "8"});
  ASSERT_EQ(r.status, 0) << r.output;
  // x and y are relative to the translated target, orig_x and orig_y are world positions. Pixel
  // (100, 100) is world (-1.1875, 0.6875); less the translation (0.5, 0.25) that is (-1.6875,
  // 0.4375). Enter and exit events carry no event name, hence the '?'. The key arrives although
  // the pointer is outside, since its handler was given no area.
  EXPECT_EQ(r.output,
            "main.lua:4: enter ? 0 0 0.5 0.25\n"
            "main.lua:3: down mouse_down 0 0 0.5 0.25 button 1\n"
            "main.lua:5: exit ? -1.6875 0.4375 -1.1875 0.6875\n"
            "main.lua:6: key A key_down\n");
}

// Polled state agrees with the events of the same frame, for input fed
// through --input as for the window's own.
TEST(HeadlessInput, PollingAgreesWithTheEventsOfTheFrame) {
  // One world unit is 320 window pixels; world (0, 0) is pixel (480, 320).
  Game game(
      "local function state()\n"
      "  local x, y = zo.MousePosition()\n"
      "  return string.format('A=%s space=%s 1=%s 2=%s at %g %g', tostring(zo.IsKeyDown('A')),\n"
      "    tostring(zo.IsKeyDown('space')), tostring(zo.IsMouseDown(1)), tostring(zo.IsMouseDown(2)), x, y)\n"
      "end\n"
      "local scene = zo.Wrap()\n"
      "scene:Event(function(e) log(e.event .. ' ' .. state()) end)\n"
      "zo.root.child = scene\n"
      "local frame = 0\n"
      "function zo.Render()\n"
      "  frame = frame + 1\n"
      "  if frame == 2 or frame == 4 then log('frame ' .. frame .. ' ' .. state()) end\n"
      "end\n");
  // Frame 4 has no input on purpose: the state logged there must be what frame 3 left behind.
  game.write("input.txt",
             "1 mouse_move 480 320\n"
             "2 key_down A\n"
             "2 mouse_down 1 640 160\n"
             "3 key_down space\n"
             "3 key_up A\n"
             "3 mouse_up 1 800 0\n"
             "5 mouse_down 2 480 320\n");
  RunResult r = game.run_headless({"--input", game.file("input.txt"), "--frames", "6"});
  ASSERT_EQ(r.status, 0) << r.output;
  // Each handler sees the state as of its own event, not the end of the frame: in frame 3, A is
  // still down when space is pressed and up one event later. Events come before Render, so the
  // "frame 2" line already shows both of that frame's events.
  EXPECT_EQ(r.output,
            // The first frame's move comes before the start script has run:
            // no handler hears it, but the pointer is there.
            "main.lua:7: key_down A=true space=false 1=false 2=false at 0 0\n"
            "main.lua:7: mouse_down A=true space=false 1=true 2=false at 0.5 0.5\n"
            "main.lua:12: frame 2 A=true space=false 1=true 2=false at 0.5 0.5\n"
            "main.lua:7: key_down A=true space=true 1=true 2=false at 0.5 0.5\n"
            "main.lua:7: key_up A=false space=true 1=true 2=false at 0.5 0.5\n"
            "main.lua:7: mouse_up A=false space=true 1=false 2=false at 1 1\n"
            "main.lua:12: frame 4 A=false space=true 1=false 2=false at 1 1\n"
            "main.lua:7: mouse_down A=false space=true 1=false 2=true at 0 0\n");
}

TEST(Demo, RunsAndAnswersInput) {
  TempDir dir;
  std::string input = dir.write("input.txt",
                                "5 mouse_move 300 400\n"
                                "30 mouse_down 1 840 48\n"
                                "31 mouse_up 1 840 48\n"
                                "40 key_down space\n"
                                "41 key_up space\n");
  RunOptions o;
  // A HOME of its own keeps the run independent of the files in the user's home directory.
  o.env["HOME"] = dir.path();
  std::string frame = dir.path() + "/demo.png";
  RunResult r = run_process({headless, "--frames", "120", "--input", input, "--capture", "120:" + frame,
                             std::string(KELVANE_SOURCE_DIR) + "/data"},
                            o);
  ASSERT_EQ(r.status, 0) << r.output;
  // Counts line ends: the demo may print exactly one line, so any extra warning or error fails the
  // test.
  EXPECT_EQ(count_of(r.output, "\n"), 1) << r.output;
  Image image = read_png(frame);
  EXPECT_EQ(image.width, 960);
}

// The real client in a real window.
class Client : public testing::Test {};

TEST_F(Client, OpensTheWindowAndQuitsOnCtrlEsc) {
  Game game("log('ready')\n");
  Child child = start_process({client, game.path()}, game.options());
  std::string id = find_window();
  ASSERT_FALSE(id.empty());
  // The start script runs at the first frame, after the input callbacks are in place.
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  std::string geometry = xdotool("getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 960x640"), std::string::npos) << geometry;
  // Keys go to the focused window, so focus must be settled before the shortcut is sent.
  xdotool("windowfocus --sync " + id);
  xdotool("key --clearmodifiers ctrl+Escape");
  RunResult r = wait_process(child, 30);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(Client, ClicksAndKeysReachHandlers) {
  // The pad covers the whole world and is not moved, so local and world positions are the same
  // here.
  Game game(
      "local pad = zo.Rect(-1.5, -1, 1.5, 1)\n"
      "pad:MouseDown(function(e) log(string.format('click %g %g %d', e.x, e.y, e.button)) end)\n"
      "pad:KeyDown(function(e) log('key ' .. e.key) if e.key == 'Q' then zo.Quit() end end)\n"
      "zo.root.child = pad\n"
      "log('ready')\n");
  Child child = start_process({client, game.path()}, game.options());
  std::string id = find_window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  xdotool("windowfocus --sync " + id);
  // Window pixel (640, 160) is world (0.5, 0.5).
  xdotool("mousemove --window " + id + " --sync 640 160");
  xdotool("click 1");
  // Waiting for the click to be logged keeps the keys from overtaking it. The q must come last, as
  // its handler ends the game.
  ASSERT_TRUE(wait_for_output(child, "click", 30));
  xdotool("key --clearmodifiers bracketright");
  xdotool("key --clearmodifiers q");
  RunResult r = wait_process(child, 30);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("main.lua:2: click 0.5 0.5 1\n"), std::string::npos) << r.output;
  // Keys are reported by character, letters in upper case: bracketright arrives as "]" and q as
  // "Q".
  EXPECT_NE(r.output.find("main.lua:3: key ]\nmain.lua:3: key Q\n"), std::string::npos) << r.output;
}

TEST_F(Client, StopsWhenTheWindowIsClosed) {
  Game game("log('ready')\n");
  Child child = start_process({client, game.path()}, game.options());
  std::string id = find_window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  // A separate program is handed the window id; the client must then end by itself with status 0,
  // as it does on Ctrl+Esc.
  RunResult closer = run_process({KELVANE_WM_CLOSE_BIN, id});
  EXPECT_EQ(closer.status, 0) << closer.output;
  RunResult r = wait_process(child, 30);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(Client, StopsOnQuit) {
  // The tenth fixed step quits without any outside input, so this test needs neither the window id
  // nor a "ready" line.
  Game game("local n = 0 function zo.Advance() n = n + 1 if n == 10 then zo.Quit() end end\n");
  RunResult r = run_process({client, game.path()}, game.options(30));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(r.timed_out);
}

}  // namespace
