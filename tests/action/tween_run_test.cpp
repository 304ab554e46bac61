// A game's tween moving a node in kelvane-headless, through the default
// advance hook: the field logged every frame and the node seen on screen.
#include <gtest/gtest.h>

#include <string>

#include "support/game.h"

namespace {

// Whether the window pixel of a world point (default 960 x 640 window on
// -1.5..1.5 by -1..1) is red.
bool red_at(const Image& image, double x, double y) {
  const unsigned char* p = image.at(static_cast<int>((x + 1.5) * 320), static_cast<int>((1 - y) * 320));
  return p[0] > 250 && p[1] < 5 && p[2] < 5;
}

TEST(TweenRun, MovesTheNodeStepByStep) {
  // One simulation step of 1/16 s per frame; the tween takes four steps'
  // time and so completes on the third.
  Game game(
      "t = zo.Translate(zo.Rect(-0.1, -0.1, 0.1, 0.1):Tint(1, 0, 0), 0, 0)\n"
      "zo.root.child = t\n"
      "zo.AddTween(t, 'x', 1, 0.25, 0, 'linear', function(node) log('done ' .. tostring(node == t)) end)\n"
      "local draw = zo.Render\n"
      "function zo.Render() log('x ' .. t.x) draw() end\n",
      "zo.config.fixed_update_time = 0.0625\n");
  RunResult r = game.run_headless({"--frames", "5", "--dt", "0.0625", "--capture", "1:" + game.file("start.png"),
                                   "--capture", "5:" + game.file("end.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "main.lua:5: x 0\n"
            "main.lua:5: x 0.25\n"
            "main.lua:5: x 0.5\n"
            "main.lua:3: done true\n"
            "main.lua:5: x 1\n"
            "main.lua:5: x 1\n");
  Image start = read_png(game.file("start.png")), end = read_png(game.file("end.png"));
  ASSERT_EQ(start.width, 960);
  ASSERT_EQ(end.width, 960);
  EXPECT_TRUE(red_at(start, 0, 0));
  EXPECT_FALSE(red_at(start, 1, 0));
  EXPECT_FALSE(red_at(end, 0, 0));
  EXPECT_TRUE(red_at(end, 1, 0));
}

}  // namespace
