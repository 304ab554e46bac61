// Line nodes drawn by kelvane-headless. The default window is 960 x 640
// showing the world -1.5..1.5 by -1..1: one world unit is 320 pixels and
// world (0, 0) is window pixel (480, 320).
#include <gtest/gtest.h>

#include <cmath>

#include "support/game.h"

namespace {

int px(double x) { return static_cast<int>(std::lround((x + 1.5) * 320)); }
int py(double y) { return static_cast<int>(std::lround((1 - y) * 320)); }

TEST(LinePixels, WidthBendsAndTint) {
  // A red polyline 0.1 wide (32 pixels) from the left, right and up; then
  // a green closed square; then a line whose width and points change after
  // it was first drawn (frame 2 shows it changed).
  Game game(
      "local path = zo.Line{-1.2, -0.5, 0, -0.5, 0, 0.5, width = 0.1}\n"
      "local square = zo.Line{0.5, -0.5, 1.2, -0.5, 1.2, 0.2, 0.5, 0.2, width = 0.04, closed = true}\n"
      "local moved = zo.Line{-1.4, 0.8, -1.3, 0.8, width = 0.01}\n"
      "zo.root.child = zo.Layer(zo.Tint(path, 1, 0, 0), zo.Tint(square, 0, 1, 0), moved)\n"
      "function zo.Advance() moved:SetPoints{-1.4, 0.8, -0.4, 0.8} moved.width = 0.1 end\n");
  RunResult r = game.run_headless({"--frames", "3", "--capture", "2:" + game.file("f.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  Image image = read_png(game.file("f.png"));
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, px(-0.6), py(-0.5), red));
  EXPECT_TRUE(near(image, px(-0.6), py(-0.5 + 0.045), red)) << "inside the width";
  EXPECT_TRUE(near(image, px(-0.6), py(-0.5 + 0.06), black)) << "outside the width";
  EXPECT_TRUE(near(image, px(0), py(0), red)) << "the upward segment";
  EXPECT_TRUE(near(image, px(0.02), py(-0.52), red)) << "the outer corner of the bend is bevelled";
  EXPECT_TRUE(near(image, px(0.85), py(-0.5), green));
  EXPECT_TRUE(near(image, px(0.5), py(-0.15), green)) << "the closing side";
  EXPECT_TRUE(near(image, px(0.85), py(-0.15), black)) << "a line, not a filled shape";
  EXPECT_TRUE(near(image, px(-0.9), py(0.8 - 0.04), white)) << "points and width as changed";
}

}  // namespace
