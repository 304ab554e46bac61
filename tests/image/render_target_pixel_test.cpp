// Render targets drawn by kelvane-headless. The default window is 960 x 640
// showing the world -1.5..1.5 by -1..1: one world unit is 320 pixels, world
// (0, 0) is window pixel (480, 320), and one design pixel is one window pixel.
#include <gtest/gtest.h>

#include <string>

#include "support/game.h"

namespace {

// Runs three frames and returns frame 2: a target's action renders after
// frame 1 is drawn, so frame 2 is the first to show it.
Image second_frame(const Game& game, RunResult* result = nullptr) {
  RunResult r = game.run_headless({"--frames", "3", "--capture", "2:" + game.file("frame.png")});
  EXPECT_EQ(r.status, 0) << r.output;
  if (result) *result = r;
  return read_png(game.file("frame.png"));
}

const Rgb yellow{255, 255, 0};

TEST(RenderTargetPixels, SubtreeRenderedIntoATargetAndShownScaled) {
  // A 200 x 100 image of the world -1..1 by -1..1: red in its bottom-left
  // quarter, green in its top-right one. The quad (200 x 100 design pixels)
  // is shown twice as large: window 280..680 by 220..420.
  Game game(
      "local scene = zo.Layer(zo.Rect(-1, -1, 0, 0):Tint(1, 0, 0), zo.Rect(0, 0, 1, 1):Tint(0, 1, 0))\n"
      "zo.root.child = scene:RenderTarget(200, 100):Scale(2)\n");
  Image image = second_frame(game);
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, 285, 415, red));
  EXPECT_TRUE(near(image, 475, 325, red));
  EXPECT_TRUE(near(image, 485, 315, green));
  EXPECT_TRUE(near(image, 675, 225, green));
  EXPECT_TRUE(near(image, 380, 270, black));
  EXPECT_TRUE(near(image, 580, 370, black));
  EXPECT_TRUE(near(image, 270, 400, black)) << "left of the quad";
  EXPECT_TRUE(near(image, 580, 215, black)) << "above the quad";
}

TEST(RenderTargetPixels, DrawSceneNodeClearsOnlyWhenGivenAColour) {
  // A target without a child is rendered only on demand, before the first
  // frame: cleared to (1, 1, 0, 0) with the left half painted blue, then the
  // right half green without clearing. Shown with blending off (the clear
  // colour's alpha is 0) at window 32..192 by 448..608; the window's own
  // drawing that follows is not disturbed.
  Game game(
      "local t = zo.RenderTarget(nil, 64, 64, 0, 0, 0, 0, -1.4, -0.9, -0.9, -0.4)\n"
      "zo.DrawSceneNode(zo.Rect(-1, -1, 0, 0):Tint(0, 0, 1), t, 1, 1)\n"
      "zo.DrawSceneNode(zo.Rect(0, 0, 1, 1):Tint(0, 1, 0), t)\n"
      "zo.root.child = zo.Layer(zo.BlendMode(t, 'off'), zo.Rect(0, 0, 0.5, 0.5):Tint(1, 0, 0))\n");
  Image image = second_frame(game);
  EXPECT_TRUE(near(image, 40, 600, blue));
  EXPECT_TRUE(near(image, 40, 456, yellow));
  EXPECT_TRUE(near(image, 184, 456, green));
  EXPECT_TRUE(near(image, 184, 600, yellow));
  EXPECT_TRUE(near(image, 28, 528, black));
  EXPECT_TRUE(near(image, 560, 240, red));
  EXPECT_TRUE(near(image, 640, 240, black));
}

// Made before the window exists, a target cannot know the GL's largest
// texture: the GL's refusal is logged once and the target draws nothing.
TEST(RenderTargetPixels, ARefusedFramebufferIsLoggedAndDrawsNothing) {
  Game game("zo.root.child = zo.Layer(huge, zo.Rect(0, 0, 0.5, 0.5):Tint(1, 0, 0))\n",
            "huge = zo.Rect(-1, -1, 1, 1):RenderTarget(100000, 16)\n");
  RunResult r;
  Image image = second_frame(game, &r);
  EXPECT_EQ(count_of(r.output, "Unable to create frame buffer of size 131072x64"), 1) << r.output;
  EXPECT_TRUE(near(image, 560, 240, red));
  EXPECT_TRUE(near(image, 400, 400, black));
}

// With the window there, sizes the GL cannot render into are script errors,
// not a GL error at every frame.
TEST(RenderTargetPixels, SizesTheGLCannotTakeAreRefusedWhenMade) {
  Game game(
      "for _, size in ipairs{{-5, -5}, {2^31, 16}, {100000, 16}} do\n"
      "  local ok, message = pcall(zo.RenderTarget, zo.Rect(-1, -1, 1, 1), size[1], size[2])\n"
      "  log(tostring(ok) .. ' ' .. message)\n"
      "end\n"
      "local t = zo.Rect(-1, -1, 1, 1):Tint(0, 1, 0):RenderTarget(64, 64)\n"
      "log(select(2, pcall(function() t.pwidth = -5 end)))\n"
      "zo.root.child = t\n");
  RunResult r;
  Image image = second_frame(game, &r);
  EXPECT_EQ(count_of(r.output, "false Invalid render target size -5x-5"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "false Invalid render target size -2147483648x16"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "false Invalid render target size 100000x16"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "Invalid value for field 'pwidth': -5"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "OpenGL error"), 0) << r.output;
  EXPECT_TRUE(near(image, 480, 320, green)) << "the refused width left the target whole";
}

}  // namespace
