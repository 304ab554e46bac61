// Recording a run and replaying it: the replay must repeat the run frame for
// frame, to the same log and the same pixels. Needs an X display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/game.h"

namespace {

// A square drifting with the simulation's steps, a marker that jumps to
// clicks, a cursor that follows the pointer, keys that recolour the square
// and log zo.Time(); Q freezes everything, so that every later frame is the
// same picture.
const char* const game_lua = R"(
local square = zo.Rect(-0.1, -0.1, 0.1, 0.1):Tint(0.9, 0.2, 0.2)
local mover = square:Translate(-1.2, 0.5)
local marker = zo.Rect(-0.05, -0.05, 0.05, 0.05):Tint(0.2, 0.9, 0.2):Translate(0, -0.5)
local cursor = zo.Rect(-0.02, -0.02, 0.02, 0.02):Translate(0, 0)
local pad = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local frozen = false
pad:MouseDown(function(e)
  if frozen then return end
  marker.x, marker.y = e.x, e.y
  log(string.format('click %d %.4f %.4f at %.6f', e.button, e.x, e.y, zo.Time()))
end)
pad:MouseMove(function(e) if not frozen then cursor.x, cursor.y = e.x, e.y end end)
pad:KeyDown(function(e)
  if frozen then return end
  square.green = (square.green + 0.3) % 1
  log(string.format('key %s at %.6f x %.6f', e.key, zo.Time(), mover.x))
  if e.key == 'Q' then frozen = true log('frozen') end
end)
function zo.Advance(dt)
  if frozen then return end
  mover.x = mover.x + dt * 0.7
  if mover.x > 1.2 then mover.x = -1.2 end
end
zo.root.child = zo.Layer(cursor, marker, mover, pad)
log(string.format('ready at %.6f', zo.Time()))
)";

// The highest frame a recording names.
int last_frame(const std::string& recording) {
  std::istringstream lines(recording);
  std::string line;
  int last = 0;
  while (std::getline(lines, line)) {
    int frame;
    if (line[0] != '#' && sscanf(line.c_str(), "%d", &frame) == 1 && frame > last) last = frame;
  }
  return last;
}

// Counts the pixels that differ; both images must have the same size.
int differing_pixels(const Image& a, const Image& b) {
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
  return n;
}

TEST(Replay, HeadlessRunRecordedAndReplayedRepeatsLogAndPixels) {
  Game game(game_lua);
  game.write("input.txt",
             "3 mouse_move 100 100\n"
             "5 mouse_move 640 160\n"
             "5 mouse_down 1 640 160\n"
             "6 mouse_up 1 640 160\n"
             "9 key_down space\n"
             "10 key_up space\n"
             "14 mouse_move 300 500\n"
             "20 key_down Q\n"
             "30 key_down lctrl\n"
             "30 key_down esc\n");
  // Frames of a thirtieth of a second: two fixed steps each. The input file
  // has no times: zo.Time() reads the real clock, and the recording notes it.
  RunResult first = game.run_headless({"--replay", game.file("input.txt"), "--dt", "0.0333", "--record",
                                       game.file("rec.txt"), "--capture", "29:" + game.file("first.png")});
  ASSERT_EQ(first.status, 0) << first.output;
  std::string recording = read_file(game.file("rec.txt"));
  EXPECT_EQ(last_frame(recording), 30) << recording;
  EXPECT_NE(recording.find("\n5 mouse_down 1 640 160\n"), std::string::npos) << recording;
  EXPECT_NE(recording.find("\n30 step 0.03"), std::string::npos) << recording;
  EXPECT_EQ(count_of(recording, " time "), 4) << "ready, click, two keys: " << recording;

  // The replay runs with the default step; the recording brings its own,
  // and its zo.Time() values.
  RunResult again =
      game.run_headless({"--replay", game.file("rec.txt"), "--capture", "29:" + game.file("again.png")});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.output, first.output);
  EXPECT_NE(first.output.find("main.lua:18: frozen\n"), std::string::npos) << first.output;
  Image a = read_png(game.file("first.png")), b = read_png(game.file("again.png"));
  ASSERT_EQ(a.width, 960);
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);
  EXPECT_EQ(differing_pixels(a, b), 0);
}

TEST(Replay, ReplayEndsWithTheRecordingAndRecordingFailuresAreReported) {
  Game game("local n = 0 function zo.Render() n = n + 1 end\n"
            "function zo.Advance(dt) log(n .. ' ' .. dt) end\n");
  game.write("rec.txt", "2 step 0.01\n3 step 0.05\n");
  RunResult r = game.run_headless({"--replay", game.file("rec.txt")});
  ASSERT_EQ(r.status, 0) << r.output;
  // 0.01 s pays for one fixed step (the overshoot is carried), 0.05 s for
  // three; the run stops once frame 3, the last the recording names, is
  // drawn and stepped (by the default time step: it has no step of its own).
  EXPECT_EQ(r.output, "main.lua:2: 1 0.016666666666667\nmain.lua:2: 2 0.016666666666667\n"
                      "main.lua:2: 2 0.016666666666667\nmain.lua:2: 2 0.016666666666667\n"
                      "main.lua:2: 3 0.016666666666667\n")
      << r.output;

  RunResult bad = game.run_headless({"--record", game.path() + "/no/such/dir/rec.txt"});
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_NE(bad.output.find("cannot write recording " + game.path() + "/no/such/dir/rec.txt"), std::string::npos)
      << bad.output;
  RunResult both = game.run_headless({"--replay", game.file("rec.txt"), "--input", game.file("rec.txt")});
  EXPECT_EQ(both.status, 2) << both.output;
  RunResult input = game.run_headless({"--input", game.file("rec.txt"), "--record", game.file("again.txt")});
  EXPECT_EQ(input.status, 2) << input.output;
  EXPECT_NE(input.output.find("--record goes with --replay, not with --input"), std::string::npos) << input.output;
  game.write("broken.txt", "2 step 0.01\n\n3 mouse_move 1\n");
  RunResult broken = game.run_headless({"--replay", game.file("broken.txt")});
  EXPECT_EQ(broken.status, 2) << broken.output;
  EXPECT_NE(broken.output.find("broken.txt:3: expected X Y"), std::string::npos) << broken.output;
}

// The file is read as the run goes, not before it: a long file's first
// frame does not wait for the rest of it, and a bad line stops the run only
// when the run reaches it.
TEST(Replay, ABadLineStopsTheRunWhenTheRunReachesIt) {
  Game game("local frames = 0\n"
            "function zo.Render() frames = frames + 1 if frames % 10 == 0 then log('drawn ' .. frames) end end\n"
            "function zo.HandleEvent(e) log(e.event .. ' ' .. e.key .. ' at ' .. frames) end\n");
  std::string text = "2 step 0.02\n";
  for (int frame = 3; frame < 40; ++frame) text += std::to_string(frame) + " key_down A\n";
  game.write("late.txt", text + "# the line after this one is bad\n40 mouse_move 1\n41 key_down B\n");
  for (const char* option : {"--replay", "--input"}) {
    SCOPED_TRACE(option);
    RunResult r = game.run_headless({option, game.file("late.txt")});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("main.lua:2: drawn 30\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("main.lua:3: key_down A at "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("late.txt:40: expected X Y"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("key_down B"), std::string::npos) << r.output;
  }
  // Lines keep to frame order.
  game.write("back.txt", "3 key_down A\n2 key_up A\n");
  RunResult back = game.run_headless({"--input", game.file("back.txt")});
  EXPECT_EQ(back.status, 2) << back.output;
  EXPECT_NE(back.output.find("back.txt:2: frame 2 after frame 3: frames must not go back"), std::string::npos)
      << back.output;
}

// A minimised window reports a size of 0; pointer positions keep the mapping
// of the window before, and the frames it draws go on.
TEST(Replay, AWindowResizedToNothingKeepsPositionsFinite) {
  Game game("function zo.HandleEvent(e)\n"
            "  local x, y = zo.MousePosition()\n"
            "  log(string.format('%s %.4f %.4f %.4f %.4f', e.event, e.x, e.y, x, y))\n"
            "end\n");
  game.write("input.txt",
             "2 mouse_move 240 160\n"
             "3 resize 0 0\n"
             "4 mouse_move 240 160\n"
             "5 resize 960 640\n"
             "6 mouse_move 240 160\n");
  RunResult r = game.run_headless({"--input", game.file("input.txt"), "--frames", "8"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string line = "main.lua:3: mouse_move -0.7500 0.5000 -0.7500 0.5000\n";
  EXPECT_EQ(r.output, line + line + line);
}

TEST(Replay, RecordingSurvivesACrash) {
  Game game("local n = 0\n"
            "zo.root.child = zo.Rect(-1, -1, 1, 1):KeyDown(function(e) error('boom on ' .. e.key) end)\n");
  game.write("input.txt", "4 key_down B\n");
  RunResult r = game.run_headless({"--replay", game.file("input.txt"), "--record", game.file("rec.txt")});
  EXPECT_EQ(r.status, 1) << r.output;
  std::string recording = read_file(game.file("rec.txt"));
  EXPECT_NE(recording.find("\n4 key_down B\n"), std::string::npos) << recording;
  // The crash replays.
  RunResult again = game.run_headless({"--replay", game.file("rec.txt")});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.output.find("boom on B"), std::string::npos) << again.output;
}

// The real client in a real window, driven like a player would.
class RecordClient : public testing::Test {
 protected:
  std::string xdotool(const std::string& args) {
    std::string out;
    FILE* p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
  }
};

TEST_F(RecordClient, WindowSessionReplaysHeadlessToTheSamePixelsAndLog) {
  Game game(game_lua);
  std::string rec = game.file("rec.txt");
  Child child = start_process({kClient, "--record", rec, game.path()}, game.options());
  std::string id = xdotool("search --sync --onlyvisible --name '^Kelvane$'");
  id = id.substr(0, id.find('\n'));
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  xdotool("windowfocus --sync " + id);
  xdotool("mousemove --window " + id + " --sync 200 500");
  usleep(100000);
  xdotool("mousemove --window " + id + " --sync 640 160");
  xdotool("click 1");
  ASSERT_TRUE(wait_for_output(child, "click", 30));
  xdotool("mousemove --window " + id + " --sync 300 400");
  xdotool("click 3");  // the right button: engine button 2
  xdotool("key --clearmodifiers space");
  usleep(200000);
  xdotool("key --clearmodifiers a");
  xdotool("mousemove --window " + id + " --sync 800 600");
  usleep(200000);
  xdotool("key --clearmodifiers q");
  if (!wait_for_output(child, "frozen", 30)) {
    RunResult r = wait_process(child, 1);
    FAIL() << "no frozen in:\n" << r.output << "\nrecorded:\n" << read_file(rec).substr(0, 3000);
  }
  usleep(300000);  // a few frames of the frozen picture
  std::string shot = game.file("window.png");
  // The window's pixels as the X server shows them.
  RunResult grab = run_process({"/bin/sh", "-c", "exec import -window " + id + " png24:" + shot});
  ASSERT_EQ(grab.status, 0) << grab.output;
  xdotool("key --clearmodifiers ctrl+Escape");
  RunResult window = wait_process(child, 30);
  ASSERT_FALSE(window.timed_out);
  ASSERT_EQ(window.status, 0) << window.output;
  EXPECT_EQ(count_of(window.output, "click"), 2) << window.output;

  std::string recording = read_file(rec);
  for (const char* kind : {" mouse_move ", " mouse_down 1 640 160\n", " mouse_up 2 300 400\n", " key_down space\n",
                           " key_up A\n", " key_down Q\n", " key_down lctrl\n", " key_down esc\n", " step ", " time "})
    EXPECT_NE(recording.find(kind), std::string::npos) << kind << " in:\n" << recording;

  // Ctrl+Esc arrived while the last frame was on screen: the recording names
  // the frame after it, which is never drawn.
  int last = last_frame(recording) - 1;
  std::string replayed = game.file("replay.png");
  RunResult replay = game.run_headless({"--replay", rec, "--capture", std::to_string(last) + ":" + replayed});
  ASSERT_EQ(replay.status, 0) << replay.output;
  EXPECT_EQ(replay.output, window.output);
  Image a = read_png(shot), b = read_png(replayed);
  ASSERT_EQ(a.width, 960);
  ASSERT_EQ(a.height, 640);
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);
  EXPECT_EQ(differing_pixels(a, b), 0);
}

TEST_F(RecordClient, ClosedWindowEndsTheReplayAtTheSameFrame) {
  // Every frame drawn and every step taken shows in the log.
  Game game("local frames, steps = 0, 0\n"
            "function zo.Render() frames = frames + 1 if frames == 3 then log('ready') end end\n"
            "function zo.Advance(dt) steps = steps + 1 log(frames .. ' ' .. steps) end\n");
  std::string rec = game.file("rec.txt");
  Child child = start_process({kClient, "--record", rec, game.path()}, game.options());
  std::string id = xdotool("search --sync --onlyvisible --name '^Kelvane$'");
  id = id.substr(0, id.find('\n'));
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  RunResult closer = run_process({KELVANE_WM_CLOSE_BIN, id});
  EXPECT_EQ(closer.status, 0) << closer.output;
  RunResult window = wait_process(child, 30);
  ASSERT_FALSE(window.timed_out);
  ASSERT_EQ(window.status, 0) << window.output;
  std::string recording = read_file(rec);
  int last = last_frame(recording);
  EXPECT_NE(recording.find("\n" + std::to_string(last) + " close\n"), std::string::npos) << recording;
  RunResult replay = game.run_headless({"--replay", rec});
  ASSERT_EQ(replay.status, 0) << replay.output;
  EXPECT_EQ(replay.output, window.output);
}

}  // namespace
