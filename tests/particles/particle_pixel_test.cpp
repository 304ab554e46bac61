// Particle systems drawn by kelvane-headless. The default window is 960 x
// 640 showing the world -1.5..1.5 by -1..1: one world unit is 320 pixels,
// world (0, 0) is window pixel (480, 320), one design pixel one window pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game.h"
#include "support/png_file.h"

namespace {

TEST(ParticlePixels, ParticlesLandInTheirEmissionArea) {
  // 300 standing red particles of an 8 x 8 white image (0.025 world units a
  // side), born in the area 0.3 .. 0.7 by 0.15 .. 0.35 of a system moved by
  // (-0.5, 0): on screen the area is -0.2 .. 0.2 by 0.15 .. 0.35, which with
  // the half image around it is window 412..548 by 204..276.
  Game game(
      "local images = zo.LoadImages({'dot'}, 'nearest', 'nearest')\n"
      "local ps = zo.ParticleSystem{img = images.dot, max_particles = 300, emission_rate = 100000,\n"
      "    life = 100, speed = 0, source_position_x = 0.5, source_position_y = 0.25,\n"
      "    source_position_variance_x = 0.2, source_position_variance_y = 0.1,\n"
      "    start_color_green = 0, start_color_blue = 0, end_color_green = 0, end_color_blue = 0}\n"
      "ps:Advance(0.01)\n"
      "zo.root.child = ps:Translate(-0.5, 0)\n");
  ASSERT_TRUE(write_png(game.file("game/dot.png"), 8, 8, std::vector<uint32_t>(64, 0xffffffff)));
  RunResult r = game.run_headless({"--frames", "2", "--capture", "1:" + game.file("f.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  Image image = read_png(game.file("f.png"));
  ASSERT_EQ(image.width, 960);
  int inside = 0, outside = 0, other_colour = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* p = image.at(x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      bool in_area = x >= 411 && x <= 549 && y >= 203 && y <= 277;
      ++(in_area ? inside : outside);
      if (p[0] < 250 || p[1] > 5 || p[2] > 5) ++other_colour;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(other_colour, 0);
  // 300 squares of 64 pixels, overlapping, over an area of 136 x 72.
  EXPECT_GT(inside, 136 * 72 / 2);
  // The four corners of the area have particles near them.
  int corners = 0;
  for (auto [cx, cy] : {std::pair{420, 212}, {540, 212}, {420, 268}, {540, 268}}) {
    bool lit = false;
    for (int dy = -15; dy <= 15 && !lit; ++dy)
      for (int dx = -15; dx <= 15 && !lit; ++dx) lit = image.at(cx + dx, cy + dy)[0] > 0;
    corners += lit;
  }
  EXPECT_EQ(corners, 4);
}

TEST(ParticlePixels, ActiveSystemsAdvanceThemselves) {
  // A system whose action runs each frame: particles flying up at 0.5 units
  // a second from the origin; after 30 frames of 1/60 s nothing remains near
  // the origin that was not born in the last frames, and the highest ones
  // have reached about 0.25.
  Game game(
      "local images = zo.LoadImages({'dot'}, 'nearest', 'nearest')\n"
      "local ps = zo.ParticleSystem{img = images.dot, max_particles = 100, life = 10,\n"
      "    emission_rate = 60, speed = 0.5, angle = 90, duration = 0.1}\n"
      "zo.root.child = ps\n");
  ASSERT_TRUE(write_png(game.file("game/dot.png"), 8, 8, std::vector<uint32_t>(64, 0xffffffff)));
  RunResult r = game.run_headless({"--frames", "31", "--capture", "31:" + game.file("f.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  Image image = read_png(game.file("f.png"));
  // Emission stopped after 0.1 s: the particles fly between y = 0.2 and 0.25
  // (window rows 240..256, with the half image around them).
  EXPECT_TRUE(near(image, 480, 248, white));
  EXPECT_TRUE(near(image, 480, 320, black));
  EXPECT_TRUE(near(image, 480, 225, black));
}

}  // namespace
