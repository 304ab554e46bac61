// Image nodes drawn by kelvane-headless: where their pixels land and with
// which colours. The default window is 960 x 640 showing the world
// -1.5..1.5 by -1..1: one world unit is 320 pixels, world (0, 0) is window
// pixel (480, 320), and one design pixel is one window pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/png.h"
#include "support/game.h"
#include "support/png_file.h"

namespace {

// A 40 x 20 image whose visible box is columns 5..24 and rows 3..12 from
// the top, in quadrants: red and green above, blue and half-transparent
// red below.
std::vector<uint32_t> quadrants() {
  std::vector<uint32_t> pixels(40 * 20, 0x00ffffff);
  for (int y = 3; y <= 12; ++y)
    for (int x = 5; x <= 24; ++x) {
      bool top = y < 8, left = x < 15;
      pixels[y * 40 + x] = top ? (left ? 0xffff0000 : 0xff00ff00) : (left ? 0xff0000ff : 0x80ff0000);
    }
  return pixels;
}

Image run_game(const Game& game, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"--frames", "2", "--capture", "1:" + game.file("frame.png")};
  args.insert(args.end(), extra.begin(), extra.end());
  RunResult r = game.run_headless(args);
  EXPECT_EQ(r.status, 0) << r.output;
  return read_png(game.file("frame.png"));
}

// Checks the quadrant image drawn with the whole image's top-left corner
// at window pixel (x0, y0).
void expect_quadrants(const Image& image, int x0, int y0) {
  EXPECT_TRUE(near(image, x0 + 5, y0 + 3, red));
  EXPECT_TRUE(near(image, x0 + 14, y0 + 7, red));
  EXPECT_TRUE(near(image, x0 + 15, y0 + 3, green));
  EXPECT_TRUE(near(image, x0 + 24, y0 + 7, green));
  EXPECT_TRUE(near(image, x0 + 5, y0 + 12, blue));
  EXPECT_TRUE(near(image, x0 + 20, y0 + 10, {128, 0, 0}));  // straight alpha, blended normally
  // The transparent margins draw nothing.
  EXPECT_TRUE(near(image, x0 + 4, y0 + 5, black));
  EXPECT_TRUE(near(image, x0 + 25, y0 + 5, black));
  EXPECT_TRUE(near(image, x0 + 10, y0 + 2, black));
  EXPECT_TRUE(near(image, x0 + 10, y0 + 13, black));
}

TEST(ImagePixels, ImageNodeLandsCentredOnItsWholeImage) {
  Game game(
      "local r = zo.LoadImages({'quads', 'cropped', 'white'}, 'nearest', 'nearest')\n"
      "zo.root.child = zo.Layer(r.quads:Translate(0.5, 0.25), r.cropped:Translate(-0.5, -0.25),\n"
      "                         r.white:Tint(0, 1, 0):Translate(0, -0.75))\n");
  ASSERT_TRUE(write_png(game.file("game/quads.png"), 40, 20, quadrants()));
  // The same picture in the engine's cropped form.
  ZOImageBuffer* read = zoReadImage(game.file("game/quads.png").c_str(), "quads");
  ASSERT_NE(read, nullptr);
  zoWriteImage(game.file("game/cropped.png").c_str(), read);
  delete read;
  ASSERT_TRUE(write_png(game.file("game/white.png"), 8, 8, std::vector<uint32_t>(64, 0xffffffff)));

  Image image = run_game(game);
  ASSERT_EQ(image.width, 960);
  // World (0.5, 0.25) is window (640, 240); the whole image spans 620..659 by 230..249.
  expect_quadrants(image, 620, 230);
  // World (-0.5, -0.25) is window (320, 400).
  expect_quadrants(image, 300, 390);
  // A white image tinted green: window 476..483 by 556..563.
  EXPECT_TRUE(near(image, 476, 556, green));
  EXPECT_TRUE(near(image, 483, 563, green));
  EXPECT_TRUE(near(image, 475, 560, black));
  EXPECT_TRUE(near(image, 484, 560, black));
}

TEST(ImagePixels, RotatedImage) {
  // A 40 x 20 white bar turned 90 degrees about its centre stands 20 wide, 40 high.
  Game game(
      "local r = zo.LoadImages({'bar'}, 'nearest', 'nearest')\n"
      "zo.root.child = r.bar:Rotate(90):Translate(0, 0)\n");
  ASSERT_TRUE(write_png(game.file("game/bar.png"), 40, 20, std::vector<uint32_t>(800, 0xffffffff)));
  Image image = run_game(game);
  EXPECT_TRUE(near(image, 480, 302, white));
  EXPECT_TRUE(near(image, 480, 337, white));
  EXPECT_TRUE(near(image, 472, 320, white));
  EXPECT_TRUE(near(image, 465, 320, black));
  EXPECT_TRUE(near(image, 480, 296, black));
}

TEST(ImagePixels, VariantForALargerWindowKeepsTheWorldSize) {
  // At 1920 x 1280 the 2x file is chosen; it covers the same world rectangle
  // as the 1x file would, with twice the pixels.
  Game game(
      "local r = zo.LoadImages({'hero'}, 'nearest', 'nearest')\n"
      "log(string.format('hero %g', r.hero.width * 320))\n"
      "zo.root.child = r.hero\n");
  ASSERT_TRUE(write_png(game.file("game/hero.png"), 10, 10, std::vector<uint32_t>(100, 0xffff0000)));
  ASSERT_TRUE(write_png(game.file("game/hero_2x.png"), 20, 20, std::vector<uint32_t>(400, 0xff0000ff)));
  RunResult r = game.run_headless({"--frames", "2", "--size", "1920x1280", "--capture", "1:" + game.file("f.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("hero 10"), std::string::npos) << r.output;
  Image image = read_png(game.file("f.png"));
  ASSERT_EQ(image.width, 1920);
  // World (0, 0) is window (960, 640); 10 design pixels are 20 window pixels.
  EXPECT_TRUE(near(image, 950, 630, blue));
  EXPECT_TRUE(near(image, 969, 649, blue));
  EXPECT_TRUE(near(image, 948, 640, black));
  EXPECT_TRUE(near(image, 971, 640, black));
}

TEST(ImagePixels, GlyphsOfAFont) {
  // Three glyphs of 2, 3 and 3 columns, 4 rows: red, green, blue.
  const std::string columns = "##..###..###";
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 4; ++y)
    for (size_t x = 0; x < columns.size(); ++x)
      pixels.push_back(columns[x] != '#' ? 0 : x < 2 ? 0xffff0000 : x < 7 ? 0xff00ff00 : 0xff0000ff);
  Game game(
      "local r = zo.LoadImages({{font = 'digits', glyphs = '123'}}, 'nearest', 'nearest')\n"
      "zo.root.child = zo.Layer(r.digits['1']:Translate(-0.5, 0), r.digits['2']:Translate(0, 0),\n"
      "                         r.digits['3']:Translate(0.5, 0))\n");
  ASSERT_TRUE(write_png(game.file("game/digits.png"), static_cast<int>(columns.size()), 4, pixels));
  Image image = run_game(game);
  // Every glyph is 4 rows high, centred on row 320: rows 318..321. Glyph '1'
  // is 2 columns centred on window column 320; '2' and '3' are 4 columns
  // (the transparent one before them, then three coloured) centred on 480
  // and 640.
  EXPECT_TRUE(near(image, 319, 318, red));
  EXPECT_TRUE(near(image, 320, 321, red));
  EXPECT_TRUE(near(image, 318, 320, black));
  EXPECT_TRUE(near(image, 321, 320, black));
  EXPECT_TRUE(near(image, 320, 317, black));
  EXPECT_TRUE(near(image, 320, 322, black));
  EXPECT_TRUE(near(image, 478, 320, black));
  EXPECT_TRUE(near(image, 479, 318, green));
  EXPECT_TRUE(near(image, 481, 321, green));
  EXPECT_TRUE(near(image, 482, 320, black));
  EXPECT_TRUE(near(image, 638, 320, black));
  EXPECT_TRUE(near(image, 639, 320, blue));
  EXPECT_TRUE(near(image, 641, 320, blue));
  EXPECT_TRUE(near(image, 642, 320, black));
}

TEST(ImagePixels, TextLineFromAFont) {
  // "M" 10 red columns, a gap of 2, "B" 10 green columns; 8 rows.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 22; ++x) pixels.push_back(x < 10 ? 0xffff0000 : x < 12 ? 0 : 0xff00ff00);
  Game game(
      "local font = zo.LoadImages({{font = 'f', glyphs = 'MB'}}, 'nearest', 'nearest').f\n"
      "local text = zo.Text('MB', font, 'left', 'top')\n"
      "log(string.format('%g %g', text.width * 320, text.height * 320))\n"
      "zo.root.child = text\n");
  ASSERT_TRUE(write_png(game.file("game/f.png"), 22, 8, pixels));
  std::vector<std::string> args = {"--frames", "1", "--capture", "1:" + game.file("frame.png")};
  RunResult r = game.run_headless(args);
  ASSERT_EQ(r.status, 0) << r.output;
  // M is the em: 10 x 8 pixels; B is 11 wide with its transparent column and
  // starts half a pixel after M (the gap is 0.05 em); the last gap does not count.
  EXPECT_EQ(r.output, "main.lua:3: 21.5 8\n");
  Image image = read_png(game.file("frame.png"));
  // Top-left alignment: the line hangs below world (0, 0), window pixel (480, 320).
  EXPECT_TRUE(near(image, 481, 321, red));
  EXPECT_TRUE(near(image, 488, 326, red));
  EXPECT_TRUE(near(image, 493, 321, green));
  EXPECT_TRUE(near(image, 500, 326, green));
  EXPECT_TRUE(near(image, 504, 324, black));
  EXPECT_TRUE(near(image, 485, 318, black));
  EXPECT_TRUE(near(image, 485, 329, black));
}

TEST(ImagePixels, SpriteShowsItsCurrentFrame) {
  Game game(
      "local r = zo.LoadImages({'one', 'two'})\n"
      "local sprite = zo.Sprite({r.one, r.two}, 10)\n"
      "zo.root.child = sprite\n"
      "function zo.Advance(dt) zo.AdvanceGlobalSprites(dt) end\n");
  ASSERT_TRUE(write_png(game.file("game/one.png"), 20, 20, std::vector<uint32_t>(400, 0xffff0000)));
  ASSERT_TRUE(write_png(game.file("game/two.png"), 20, 20, std::vector<uint32_t>(400, 0xff0000ff)));
  // At 10 frames a second the second frame shows after six steps of 1/60 s.
  RunResult r = game.run_headless({"--frames", "8", "--capture", "1:" + game.file("a.png"), "--capture",
                                   "8:" + game.file("b.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  Image first = read_png(game.file("a.png")), later = read_png(game.file("b.png"));
  EXPECT_TRUE(near(first, 480, 320, red));
  EXPECT_TRUE(near(first, 471, 311, red));
  EXPECT_TRUE(near(first, 468, 320, black));
  EXPECT_TRUE(near(later, 480, 320, blue));
  EXPECT_TRUE(near(later, 489, 329, blue));
}

}  // namespace
