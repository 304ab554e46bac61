// Draw-vector nodes drawn by kelvane-headless. The default window is 960 x
// 640 showing the world -1.5..1.5 by -1..1: one world unit is 320 pixels and
// world (0, 0) is window pixel (480, 320).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/game.h"
#include "support/png_file.h"

namespace {

int px(double x) { return static_cast<int>(std::lround((x + 1.5) * 320)); }
int py(double y) { return static_cast<int>(std::lround((1 - y) * 320)); }

TEST(VectorPixels, ColouredTrianglesAndTheTintAfterThem) {
  // Two triangles with a colour per vertex (columns 3 to 6): a red one and a
  // blue one. A rectangle drawn after them, under the same tint, is magenta:
  // the vertex colours leave the tint in force.
  Game game(
      "local v = zo.Vector({\n"
      "  {-1.0, 0.0, 1, 0, 0, 1}, {-0.5, 0.0, 1, 0, 0, 1}, {-1.0, 0.5, 1, 0, 0, 1},\n"
      "  {0.0, 0.0, 0, 0, 1, 1}, {0.5, 0.0, 0, 0, 1, 1}, {0.5, 0.5, 0, 0, 1, 1}})\n"
      "local d = zo.DrawVector(v, 'triangles', 2, 3)\n"
      "zo.root.child = zo.Tint(zo.Layer(d, zo.Rect(1.0, -0.5, 1.4, -0.1)), 1, 0, 1)\n");
  Image image = [&] {
    RunResult r = game.run_headless({"--frames", "2", "--capture", "1:" + game.file("f.png")});
    EXPECT_EQ(r.status, 0) << r.output;
    return read_png(game.file("f.png"));
  }();
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, px(-0.9), py(0.1), red));
  EXPECT_TRUE(near(image, px(-0.6), py(0.4), black)) << "beyond the red triangle's long side";
  EXPECT_TRUE(near(image, px(0.4), py(0.1), blue));
  EXPECT_TRUE(near(image, px(0.1), py(0.4), black));
  EXPECT_TRUE(near(image, px(1.2), py(-0.3), {255, 0, 255}));
}

TEST(VectorPixels, ImageQuadsAsTriangleStrips) {
  // A 20 x 10 image, red on the left and green on the right, filled into an
  // 8-row vector at the offsets (-0.1, 0) and (0.1, 0) and drawn as one
  // triangle strip scaled 8 times: each quad is 160 x 80 window pixels,
  // centred on world (-0.8, 0) and (0.8, 0). (The strip also joins the two
  // quads with two slim triangles, from the top of the first to the bottom
  // of the second.)
  std::vector<uint32_t> pixels(200);
  for (int i = 0; i < 200; ++i) pixels[i] = i % 20 < 10 ? 0xffff0000 : 0xff00ff00;
  Game game(
      "local images = zo.LoadImages({'half'}, 'nearest', 'nearest')\n"
      "local v = zo.Vector(8, 4)\n"
      "v:FillWithImage(1, images.half, zo.Vector({{-0.1, 0}, {0.1, 0}}), 1)\n"
      "zo.root.child = zo.DrawVector{vector = v, mode = 'triangle_strip', texture_offset = 3,\n"
      "                              image = images.half}:Scale(8)\n");
  ASSERT_TRUE(write_png(game.file("game/half.png"), 20, 10, pixels));
  RunResult r = game.run_headless({"--frames", "2", "--capture", "1:" + game.file("f.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  Image image = read_png(game.file("f.png"));
  ASSERT_EQ(image.width, 960);
  for (int centre : {px(-0.8), px(0.8)}) {
    EXPECT_TRUE(near(image, centre - 75, 285, red)) << centre;
    EXPECT_TRUE(near(image, centre - 5, 355, red)) << centre;
    EXPECT_TRUE(near(image, centre + 5, 355, green)) << centre;
    EXPECT_TRUE(near(image, centre + 75, 345, green)) << centre;
    EXPECT_TRUE(near(image, centre, 275, black)) << centre;
    EXPECT_TRUE(near(image, centre, 365, black)) << centre;
  }
  EXPECT_TRUE(near(image, px(0.8) + 75, 285, green));
  EXPECT_TRUE(near(image, px(-0.8) - 85, 320, black));
  EXPECT_TRUE(near(image, px(0.8) + 85, 320, black));
}

}  // namespace
