// The guide's example games (docs/examples/<step>) run headless and show
// what the guide says they show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game.h"

namespace {

const std::string kExamples = KELVANE_SOURCE_DIR "/docs/examples/";

const Rgb background{26, 38, 77};  // the tint 0.1, 0.15, 0.3
const Rgb target_red{230, 51, 51};
const Rgb ball_light{255, 170, 40};
const Rgb ball_any{236, 157, 37};   // either half of the ball, with tolerance 22
const Rgb grass{77, 128, 51};       // the tint 0.3, 0.5, 0.2
const Rgb cube_top{228, 138, 37};   // the lit faces of the cube
const Rgb cube_left{155, 94, 26};
const Rgb cube_right{24, 16, 6};    // turned away from the light
const Rgb spark{254, 136, 9};       // the ball tinted 1, 0.8, 0.2
const Rgb title_gold{255, 204, 76};  // white glyphs tinted 1, 0.8, 0.3

struct Pixel {
  int x, y;  // window pixels; world (wx, wy) is ((wx + 1.5) * 320, (1 - wy) * 320)
  Rgb colour;
  int tolerance;
};

struct Step {
  const char* dir;
  int frames;
  const char* input;  // headless input lines
  int capture;        // the frame checked, 0 for none
  std::vector<Pixel> pixels;
  const char* output;  // everything the game logs
};

// Runs an example with a HOME of its own (or the given one).
RunResult run_example(const Step& step, const TempDir& dir, const std::string& home) {
  std::vector<std::string> args = {kHeadless, "--frames", std::to_string(step.frames)};
  if (*step.input) args.insert(args.end(), {"--input", dir.write("input.txt", step.input)});
  if (step.capture) args.insert(args.end(), {"--capture", std::to_string(step.capture) + ":" + dir.path() + "/frame.png"});
  args.push_back(kExamples + step.dir);
  RunOptions o;
  o.env["HOME"] = home;
  return run_process(args, o);
}

TEST(GuideExamples, EachStepShowsWhatTheGuideSays) {
  const Step steps[] = {
      {"1-window", 2, "", 1, {{480, 320, background, 3}}, "main.lua:3: world -1.5 -1 1.5 1\n"},
      // The target was moved from (0.6, 0.3) to (-0.6, 0.3): white centre, red around it.
      {"2-scene", 2, "", 1, {{288, 224, white, 3}, {310, 224, target_red, 3}, {672, 224, background, 3}}, ""},
      // The ball at (0.6, 0.3), its lit upper-left half; the first row of "S" in the score;
      // a stroke of "Catch" in the title from the default font, and the space after the word.
      {"3-images", 2, "", 1,
       {{662, 214, ball_light, 3}, {52, 36, white, 3}, {52, 100, background, 3}, {657, 44, title_gold, 12},
        {700, 44, background, 12}},
       "main.lua:10: ball 0.2 x 0.2\nmain.lua:27: title 0.10 high\n"},
      // A hit, a miss, space hides the ball (a click there misses), space shows it again.
      {"4-input", 8,
       "2 mouse_down 1 672 224\n3 mouse_down 1 100 500\n4 key_down space\n5 mouse_down 1 672 224\n"
       "6 key_down space\n7 mouse_down 1 672 224\n",
       0, {},
       "main.lua:27: hit 1\nmain.lua:34: miss at -1.19 -0.56\nmain.lua:42: ball hidden\n"
       "main.lua:34: miss at 0.60 0.30\nmain.lua:42: ball shown\nmain.lua:27: hit 2\n"},
      // A name typed (an è taken back with Backspace, a backslash drawn as
      // one) and filed with the score.
      {"6b-names", 8,
       "2 text Z\n2 text o\n2 text \\xc3\\xa8\n3 key_down backspace\n3 key_up backspace\n4 text \\xc3\\xab\n"
       "4 text \\\\\n5 key_down enter\n6 key_down enter\n",
       0, {}, "main.lua:54: Zo\xc3\xab\\ scores 37\n"},
      // The replaced zo.Advance runs the timers and the tweens: two jumps later
      // the ball rests at spot 3, (0.2, -0.6).
      {"5-motion", 150, "2 mouse_down 1 672 224\n", 145, {{544, 512, ball_any, 22}, {672, 224, background, 3}},
       "main.lua:41: hit 1\nmain.lua:31: jump to 2\nmain.lua:31: jump to 3\n"},
      // The sounds are read (their lengths come from the files), the track
      // keeps its queue, a hit plays the click, M pauses and resumes.
      {"7-sound", 6, "2 mouse_down 1 672 224\n3 key_down M\n4 key_down M\n", 5, {{672, 224, ball_any, 22}},
       "main.lua:7: click 0.06 s, music 4.0 s\nmain.lua:58: hit 1, music queue 1\n"
       "main.lua:67: music paused\nmain.lua:67: music playing\n"},
      // Ball 2 is clicked where it starts, (0, 0.6), and kicked up: it lands
      // after the others, which rest on the ground at x = -0.8 and 0.8. The
      // contacts say where each landed, and that ball 2 fell from higher up.
      {"8-physics", 400, "2 mouse_down 1 480 128\n", 400,
       {{224, 544, ball_any, 22}, {736, 544, ball_any, 22}, {480, 620, grass, 3}, {480, 128, background, 3}},
       "main.lua:37: hit ball 2\nmain.lua:54: ball 1 landed at -0.80, impulse 80.5\n"
       "main.lua:54: ball 3 landed at 0.80, impulse 80.5\nmain.lua:54: ball 2 landed at 0.00, impulse 93.2\n"},
      // After a second (45 degrees of turn) the top and the two side faces
      // show, each lit by the light from the upper left front.
      {"9-3d", 60, "", 60,
       {{480, 200, cube_top, 12}, {380, 350, cube_left, 12}, {570, 350, cube_right, 12}, {100, 500, background, 3}},
       "main.lua:24: cube loaded\n"},
      // Two frames after the click the sparks crowd around it; the burst is
      // over long before the last frame.
      {"10-particles", 70, "2 mouse_down 1 672 224\n", 4,
       {{672, 224, spark, 12}, {100, 500, background, 3}},
       "main.lua:33: burst at 0.60 0.30\nmain.lua:26: burst over\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dir);
    TempDir dir;
    RunResult r = run_example(step, dir, dir.path());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, step.output);
    if (!step.capture) continue;
    Image frame = read_png(dir.path() + "/frame.png");
    ASSERT_EQ(frame.width, 960);
    for (const Pixel& p : step.pixels) EXPECT_TRUE(near(frame, p.x, p.y, p.colour, p.tolerance));
  }
}

TEST(GuideExamples, TheGuideShowsEachExampleWhole) {
  const std::string guide = read_file(KELVANE_SOURCE_DIR "/docs/guide.md");
  for (const char* file : {"1-window/config.lua", "1-window/main.lua", "2-scene/main.lua", "3-images/main.lua",
                           "4-input/main.lua", "5-motion/main.lua", "6-state/main.lua", "6b-names/main.lua",
                           "7-sound/main.lua", "8-physics/main.lua", "9-3d/main.lua", "10-particles/main.lua",
                           "12-two-players/main.lua"}) {
    std::string text = read_file(kExamples + file);
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_NE(guide.find(text), std::string::npos) << "docs/guide.md does not show " << file << " as it is";
  }
}

TEST(GuideExamples, TheBestScoreSurvivesARestart) {
  TempDir home;
  Step first{"6-state", 5, "2 mouse_down 1 672 224\n", 0, {}, "main.lua:4: best so far 0\n"};
  Step second{"6-state", 3, "", 0, {}, "main.lua:4: best so far 1\n"};
  for (const Step& step : {first, second}) {
    TempDir dir;
    RunResult r = run_example(step, dir, home.path());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, step.output);
  }
}

}  // namespace
