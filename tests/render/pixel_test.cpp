// Renders small scenes with kelvane-headless and checks sampled pixels.
// The default window is 960 x 640 showing the world -1.5..1.5 by -1..1, so
// one world unit is 320 pixels and world (0, 0) is window pixel (480, 320).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/game.h"

namespace {

// Window pixel of a world point in the default set-up.
int px(double x) { return static_cast<int>(std::lround((x + 1.5) * 320)); }
int py(double y) { return static_cast<int>(std::lround((1 - y) * 320)); }

TEST(Pixels, RectangleLandsWhereTheWorldMappingSays) {
  Image image = render("zo.root.child = zo.Rect(0, 0, 0.5, 0.5):Tint(1, 0, 0)\n");
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, px(0.25), py(0.25), red));
  EXPECT_TRUE(near(image, px(0) + 2, py(0) - 2, red));
  EXPECT_TRUE(near(image, px(0.5) - 2, py(0.5) + 2, red));
  EXPECT_TRUE(near(image, px(0) - 2, py(0.25), black));
  EXPECT_TRUE(near(image, px(0.5) + 2, py(0.25), black));
  EXPECT_TRUE(near(image, px(0.25), py(0) + 2, black));
  EXPECT_TRUE(near(image, px(0.25), py(0.5) - 2, black));
}

TEST(Pixels, LetterBoxBarsAndWidening) {
  // The whole game rectangle in white, in an 800 x 600 window (design 960 x 640).
  const std::string scene =
      "log(string.format('shown %g %g %g %g', zo.left, zo.bottom, zo.right, zo.top))\n"
      "zo.root.child = zo.Rect(-1.5, -1, 1.5, 1)\n";
  {
    Game game(scene, "zo.config.letterbox = true\n");
    RunResult r = game.run_headless({"--frames", "1", "--size", "800x600", "--capture", "1:" + game.file("f.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("shown -1.5 -1 1.5 1"), std::string::npos) << r.output;
    Image image = read_png(game.file("f.png"));
    ASSERT_EQ(image.width, 800);
    // Bars of 33 pixels at the top and the bottom; the picture between them.
    EXPECT_TRUE(near(image, 400, 10, black));
    EXPECT_TRUE(near(image, 400, 31, black));
    EXPECT_TRUE(near(image, 400, 35, white));
    EXPECT_TRUE(near(image, 5, 300, white));
    EXPECT_TRUE(near(image, 400, 564, white));
    EXPECT_TRUE(near(image, 400, 569, black));
  }
  {
    Game game(scene);
    RunResult r = game.run_headless({"--frames", "1", "--size", "800x600", "--capture", "1:" + game.file("f.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    // Without bars the world is heightened to -1.125..1.125 instead.
    EXPECT_NE(r.output.find("shown -1.5 -1.125 1.5 1.125"), std::string::npos) << r.output;
    Image image = read_png(game.file("f.png"));
    EXPECT_TRUE(near(image, 400, 30, black));
    EXPECT_TRUE(near(image, 400, 36, white));
    EXPECT_TRUE(near(image, 400, 563, white));
    EXPECT_TRUE(near(image, 400, 570, black));
  }
  {
    // A wider window widens the world: -1.6875..1.6875 at 1080 x 640.
    Image image = render(scene, "", {"--size", "1080x640"});
    ASSERT_EQ(image.width, 1080);
    EXPECT_TRUE(near(image, 57, 320, black));
    EXPECT_TRUE(near(image, 63, 320, white));
    EXPECT_TRUE(near(image, 1016, 320, white));
    EXPECT_TRUE(near(image, 1022, 320, black));
  }
}

TEST(Pixels, NestedTintsMultiply) {
  Image image = render(
      "local inner = zo.Rect(-1, -1, 1, 1):Tint(0.5, 0.5, 0.5, 0.5)\n"
      "zo.root.child = zo.Layer(zo.Tint(inner, 1, 0, 0), zo.Rect(1.2, -1, 1.4, 1))\n");
  // (0.5, 0, 0) at alpha 0.5 over black; the sibling drawn after the tints
  // is white again.
  EXPECT_TRUE(near(image, px(0), py(0), {64, 0, 0}));
  EXPECT_TRUE(near(image, px(1.3), py(0), white));
}

TEST(Pixels, BlendModesCompositeAsTheirEquations) {
  // Each mode draws (0.4, 0.2, 0.8) at alpha 0.5 over opaque grey (0.5).
  struct Case {
    const char* mode;
    Rgb want;
  };
  const Case cases[] = {
      {"normal", {115, 89, 166}},   // src * a + dst * (1 - a)
      {"invert", {0, 0, 77}},       // src - dst
      {"add", {179, 153, 230}},     // src * a + dst
      {"subtract", {77, 102, 26}},  // dst - src * a
      {"color", {117, 112, 189}},   // src * src + dst * (1 - src)
      {"multiply", {51, 26, 102}},  // src * dst
      {"off", {102, 51, 204}},      // src
  };
  std::string scene = "local grey = zo.Rect(-1.5, -1, 1.5, 1):Tint(0.5, 0.5, 0.5)\nlocal layer = zo.Layer(grey)\n";
  for (int i = 0; i < 7; ++i) {
    double x = -1.4 + i * 0.4;
    scene += "layer:Insert(zo.BlendMode(zo.Rect(" + std::to_string(x) + ", -0.5, " + std::to_string(x + 0.3) +
             ", 0.5):Tint(0.4, 0.2, 0.8, 0.5), '" + cases[i].mode + "'))\n";
  }
  scene += "zo.root.child = layer\n";
  Image image = render(scene);
  for (int i = 0; i < 7; ++i) {
    double x = -1.4 + i * 0.4 + 0.15;
    EXPECT_TRUE(near(image, px(x), py(0), cases[i].want)) << cases[i].mode;
  }
  EXPECT_TRUE(near(image, px(0), py(0.8), {128, 128, 128}));
}

TEST(Pixels, BlendModeNodesNestAndRestore) {
  // "add" inside "off" adds; the sibling after them blends normally again.
  Image image = render(
      "local base = zo.Rect(-1.5, -1, 1.5, 1):Tint(0.5, 0, 0)\n"
      "local added = zo.BlendMode(zo.Rect(-1, -0.5, -0.5, 0.5):Tint(0, 0, 1), 'add')\n"
      "local normal = zo.Rect(0.5, -0.5, 1, 0.5):Tint(0, 1, 0, 0.5)\n"
      "zo.root.child = zo.Layer(normal, zo.BlendMode(added, 'off'), base)\n");
  EXPECT_TRUE(near(image, px(-0.75), py(0), {128, 0, 255}));
  EXPECT_TRUE(near(image, px(0.75), py(0), {64, 128, 0}));
}

TEST(Pixels, RotationAboutACentre) {
  // The square 1..1.2 x 0..0.2 turned 90 degrees about (1, 0) covers 0.8..1 x 0..0.2.
  Image image = render("zo.root.child = zo.Rect(1, 0, 1.2, 0.2):Tint(0, 1, 0):Rotate(90, 1, 0)\n");
  EXPECT_TRUE(near(image, px(0.9), py(0.1), green));
  EXPECT_TRUE(near(image, px(1.1), py(0.1), black));
}

TEST(Pixels, TransformAndShearNodes) {
  // Row-order matrix: scale x by 2 and move by (0.5, 0); shear adds y to x.
  Image image = render(
      "local t = zo.Transform(zo.Rect(0, 0, 0.2, 0.2):Tint(1, 0, 0), 2, 0, 0, 0.5)\n"
      "local s = zo.Shear(zo.Rect(0, 0, 0.2, 0.2):Tint(0, 0, 1), 0, 0, 1):Translate(-1, -0.8)\n"
      "zo.root.child = zo.Layer(t, s)\n");
  EXPECT_TRUE(near(image, px(0.85), py(0.1), red));
  EXPECT_TRUE(near(image, px(0.45), py(0.1), black));
  // The sheared square's top edge runs from x = -0.8 to -0.6 at y = -0.6.
  EXPECT_TRUE(near(image, px(-0.65), py(-0.62), blue));
  EXPECT_TRUE(near(image, px(-0.95), py(-0.62), black));
}

TEST(Pixels, HiddenNodesAndLayerOrder) {
  Image image = render(
      "local back = zo.Rect(-1, -1, 0, 0):Tint(1, 0, 0)\n"
      "local front = zo.Rect(-0.5, -0.5, 0.5, 0.5):Tint(0, 1, 0)\n"
      "local layer = zo.Layer(front, back)\n"
      "layer:Insert(zo.Hidden(zo.Rect(-1.5, -1, 1.5, 1)))\n"
      "layer:InsertBelow(back, zo.Rect(0.6, 0.6, 1, 1):Tint(0, 0, 1))\n"
      "zo.root.child = layer\n");
  // The constructor's first argument is front-most; the hidden node,
  // inserted in front of everything, draws nothing.
  EXPECT_TRUE(near(image, px(-0.25), py(-0.25), green));
  EXPECT_TRUE(near(image, px(-0.75), py(-0.75), red));
  EXPECT_TRUE(near(image, px(0.8), py(0.8), blue));
  EXPECT_TRUE(near(image, px(1.2), py(0.8), black));
}

TEST(Pixels, ImmediateDrawingFromTheRenderHook) {
  Image image = render(
      "function zo.Render()\n"
      "  zo.PushTint(0, 0, 1)\n"
      "  zo.DrawRect(-1, -1, -0.5, -0.5)\n"
      "  zo.DrawEllipse(0.5, 0.5, 0.25, 0.1)\n"
      "  zo.PopTint()\n"
      "  zo.DoInNewMatrix(function() zo.PushTint(1, 1, 0) zo.DrawUnitSquare() end)\n"
      "  zo.PopTint()\n"
      "  zo.DrawRect(1, -1, 1.2, -0.8)\n"
      "end\n");
  EXPECT_TRUE(near(image, px(-0.75), py(-0.75), blue));
  EXPECT_TRUE(near(image, px(0.7), py(0.5), blue));
  EXPECT_TRUE(near(image, px(0.5), py(0.65), black));
  EXPECT_TRUE(near(image, px(0.2), py(-0.2), {255, 255, 0}));
  EXPECT_TRUE(near(image, px(0.6), py(-0.2), black));
  // Popping the last tint returns to white.
  EXPECT_TRUE(near(image, px(1.1), py(-0.9), white));
}

// The frame overlay: a dark panel with white text in the window's top-left
// corner, over the game, while F3 or zo.config.frame_overlay shows it. F3
// turns its pages: the figures, the busiest functions, then nothing.
TEST(Pixels, TheFrameOverlayShowsAndHides) {
  const std::string fill = "zo.root.child = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0, 1, 0)\n";
  // White pixels in the panel's corner of the window, and whether the
  // panel's background darkens its first pixel.
  auto white_pixels = [](const Image& image) {
    int count = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) count += near(image, x, y, white, 10) ? 1 : 0;
    return count;
  };
  const Rgb dimmed{0, 77, 0};  // green under the panel's 70% black

  Image off = render(fill);
  EXPECT_TRUE(near(off, 2, 2, green));
  EXPECT_EQ(white_pixels(off), 0) << "hidden unless asked for";

  Image on = render(fill, "zo.config.frame_overlay = true\n");
  EXPECT_TRUE(near(on, 2, 2, dimmed, 10));
  EXPECT_GT(white_pixels(on), 200) << "the figures are written";
  EXPECT_TRUE(near(on, 600, 400, green)) << "the game shows around the panel";

  // F3 shows it, shows its second page and hides it again; the game never
  // sees the key.
  Game game(fill +
            "zo.root:KeyDown(function() log('game saw a key') end)\n"
            "zo.root:KeyUp(function() log('game saw a key') end)\n");
  game.write("input.txt",
             "2 key_down f3\n2 key_up f3\n4 key_down f3\n4 key_up f3\n6 key_down f3\n6 key_up f3\n");
  RunResult r = game.run_headless({"--frames", "7", "--input", game.file("input.txt"), "--capture",
                                   "3:" + game.file("shown.png"), "--capture", "5:" + game.file("second.png"),
                                   "--capture", "7:" + game.file("hidden.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("game saw a key"), std::string::npos) << r.output;
  Image shown = read_png(game.file("shown.png")), second = read_png(game.file("second.png")),
        hidden = read_png(game.file("hidden.png"));
  ASSERT_EQ(shown.width, 960);
  ASSERT_EQ(second.width, 960);
  ASSERT_EQ(hidden.width, 960);
  EXPECT_TRUE(near(shown, 2, 2, dimmed, 10));
  EXPECT_GT(white_pixels(shown), 200);
  EXPECT_TRUE(near(second, 2, 2, dimmed, 10));
  EXPECT_GT(white_pixels(second), 200) << "the second page's heading is written";
  EXPECT_TRUE(near(hidden, 2, 2, green));
  EXPECT_EQ(white_pixels(hidden), 0);
}

}  // namespace
