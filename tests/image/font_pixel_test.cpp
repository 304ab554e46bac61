// Text drawn from TrueType fonts by kelvane-headless: where the glyphs land,
// and that the one-node layout draws what zo.Text's node tree draws. The
// default window is 960 x 640 showing -1.5..1.5 by -1..1: 320 pixels per
// world unit, world (0, 0) at window pixel (480, 320).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/image.h"
#include "support/game.h"

namespace {

// Empty when the default font is not installed.
std::string default_font_bytes() { return zoDefaultFontFile() ? read_file(zoDefaultFontFile()) : ""; }

TEST(FontPixels, GlyphsLandInTheTextsBox) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty()) << "the default font is not installed";
  // Two full blocks (U+2588) from a font file of the game's, hung below
  // world (0, 0) in red, then a green one whose box is centred on (0, -0.5).
  Game game(
      "local font = zo.LoadFont('fonts/sans.ttf', 40, '\\226\\150\\136')\n"
      "local two = zo.Text('\\226\\150\\136\\226\\150\\136', font, 'left', 'top')\n"
      "local one = zo.Text('\\226\\150\\136', font, 'centre')\n"
      "log(string.format('%d %d', math.floor(two.width * 320 + 0.5), math.floor(two.height * 320 + 0.5)))\n"
      "zo.root.child = zo.Layer(two:Tint(1, 0, 0), one:Tint(0, 1, 0):Translate(0, -0.5))\n");
  game.write("game/fonts/sans.ttf", bytes);
  RunResult r = game.run_headless({"--frames", "1", "--capture", "1:" + game.file("frame.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  const int w = atoi(r.output.substr(r.output.find(": ") + 2).c_str());
  const int h = atoi(r.output.substr(r.output.rfind(' ') + 1).c_str());
  // Two blocks side by side, each as wide as its advance (0.77 em); a line
  // of 40 pixels is about 47 high from descent to ascent.
  ASSERT_NEAR(w, 62, 2) << r.output;
  ASSERT_NEAR(h, 47, 3) << r.output;
  Image image = read_png(game.file("frame.png"));
  // Each block fills most of its cell: red inside, black around.
  for (int x : {480 + w / 4, 480 + 3 * w / 4}) {
    EXPECT_TRUE(near(image, x, 320 + h / 2, red));
    EXPECT_TRUE(near(image, x, 320 + h / 5, red));
    EXPECT_TRUE(near(image, x, 320 - 2, black));
    EXPECT_TRUE(near(image, x, 320 + h + 2, black));
  }
  EXPECT_TRUE(near(image, 480 - 2, 320 + h / 2, black));
  EXPECT_TRUE(near(image, 480 + w + 3, 320 + h / 2, black));
  // Between the two blocks there is no gap: kerning and hmove are nothing.
  EXPECT_TRUE(near(image, 480 + w / 2, 320 + h / 2, red, 40));
  // The centred block: its middle is at window (480, 480).
  EXPECT_TRUE(near(image, 480, 480, green));
  EXPECT_TRUE(near(image, 480 - w / 4 - 3, 480, black));
  EXPECT_TRUE(near(image, 480 + w / 4 + 3, 480, black));
  EXPECT_TRUE(near(image, 480, 480 - h / 2 - 3, black));
  EXPECT_TRUE(near(image, 480, 480 + h / 2 + 3, black));
}

TEST(FontPixels, OneNodeDrawsWhatTheNodeTreeDraws) {
  // The same words from the default font, above through its one-node
  // layout, below through zo.Text's own (the font table without `layout`),
  // at positions a whole number of pixels apart.
  Image image = render(
      "local font = zo.DefaultFont(24)\n"
      "local plain = {}\n"
      "for k, v in pairs(font) do plain[k] = v end\n"
      "plain.layout = nil\n"
      "local text = 'Wave caf\\195\\169 AV\\nKelvane \\226\\130\\172 12'\n"
      "zo.root.child = zo.Layer(zo.Text(text, font, 'left', 'top'):Translate(-1, 0.75),\n"
      "                         zo.Text(text, plain, 'left', 'top'):Translate(-1, -0.25))\n");
  ASSERT_EQ(image.width, 960);
  int lit = 0, differ = 0;
  // The text's region: from x = 160, 240 pixels below y = 80 and y = 400.
  for (int y = 80; y < 180; ++y)
    for (int x = 160; x < 500; ++x) {
      const unsigned char* a = image.at(x, y);
      const unsigned char* b = image.at(x, y + 320);
      if (a[0] > 128) ++lit;
      if (std::abs(a[0] - b[0]) > 24) ++differ;
    }
  EXPECT_GT(lit, 800) << "the text was drawn";
  EXPECT_LT(differ, 10) << "pixels that differ between the two layouts";
}

}  // namespace
