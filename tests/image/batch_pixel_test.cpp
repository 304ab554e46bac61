// Image nodes are drawn in batches of one texture; what a frame shows must
// not change with it. Each scene overlaps nodes so that drawing one out of
// order would show at a sampled pixel. World (0, 0) is window pixel
// (480, 320) and one world unit is 320 pixels; the images are 40 x 40, so
// images translated by 0.0625 (20 pixels) overlap by half.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game.h"
#include "support/png_file.h"

namespace {

// A game whose directory holds 40 x 40 images of one colour each: white,
// and red and green in two files each (so that they can be loaded into
// separate atlases).
class Batches : public testing::Test {
 protected:
  // `stack(...)` in the script makes a layer drawing its arguments in order,
  // the last one front-most.
  Image run(const std::string& main_lua) {
    Game game(
        "local function stack(...)\n"
        "  local layer = zo.Layer()\n"
        "  for _, node in ipairs({...}) do layer:Insert(node) end\n"
        "  return layer\n"
        "end\n" +
        main_lua);
    const std::vector<std::pair<std::string, uint32_t>> files = {
        {"white", 0xffffffff}, {"red", 0xffff0000}, {"green", 0xff00ff00}, {"grey", 0xff808080}};
    for (const auto& [name, colour] : files)
      EXPECT_TRUE(write_png(game.file("game/" + name + ".png"), 40, 40, std::vector<uint32_t>(1600, colour)));
    RunResult r = game.run_headless({"--frames", "2", "--capture", "1:" + game.file("frame.png")});
    EXPECT_EQ(r.status, 0) << r.output;
    return read_png(game.file("frame.png"));
  }
};

// Window column of the middle of the half that image i (at 20 i pixels
// right of the first, whose left edge is at column 480 - 20) alone shows, or
// shows above image i - 1.
int column(int i) { return 470 + 20 * i; }

TEST_F(Batches, TwoAtlasesAlternating) {
  // Each LoadImages call packs its own atlas: red and green alternate between
  // two textures, with a rectangle in between that must stay in its place.
  Image image = run(
      "local a = zo.LoadImages({'red'}, 'nearest', 'nearest')\n"
      "local b = zo.LoadImages({'green'}, 'nearest', 'nearest')\n"
      "local layer = zo.Layer()\n"
      "local order = {a.red, b.green, a.red, b.green, false, a.red}\n"
      "for i, node in ipairs(order) do\n"
      "  local x = (i - 1) * 0.0625\n"
      "  if node then layer:Insert(node:Translate(x, 0))\n"
      "  else layer:Insert(zo.Rect(x - 0.0625, -0.0625, x + 0.0625, 0.0625):Tint(0, 0, 1)) end\n"
      "end\n"
      "zo.root.child = layer\n");
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, column(0), 320, red));
  EXPECT_TRUE(near(image, column(1), 320, green));
  EXPECT_TRUE(near(image, column(2), 320, red));
  EXPECT_TRUE(near(image, column(3), 320, green));
  EXPECT_TRUE(near(image, column(4), 320, blue));
  EXPECT_TRUE(near(image, column(5), 320, red));
  EXPECT_TRUE(near(image, column(6), 320, red));
  EXPECT_TRUE(near(image, column(7), 320, black));
}

TEST_F(Batches, BlendModeChangesBetweenSiblings) {
  // Grey, then red multiplied over it, then grey again drawn normally over
  // the right half of the red: the last grey must not join the first's batch.
  Image image = run(
      "local r = zo.LoadImages({'grey', 'red'}, 'nearest', 'nearest')\n"
      "zo.root.child = stack(r.grey:Translate(0, 0), r.red:BlendMode('multiply'):Translate(0.0625, 0),\n"
      "                      r.grey:Translate(0.125, 0), r.red:BlendMode('add'):Translate(0.1875, 0))\n");
  EXPECT_TRUE(near(image, column(0), 320, {128, 128, 128}));
  EXPECT_TRUE(near(image, column(1), 320, {128, 0, 0}));  // grey times red
  EXPECT_TRUE(near(image, column(2), 320, {128, 128, 128}));
  EXPECT_TRUE(near(image, column(3), 320, {255, 128, 128}));  // grey plus red
  EXPECT_TRUE(near(image, column(4), 320, red));               // red added to black
}

TEST_F(Batches, TintChangesInsideALayer) {
  // One white image drawn five times with different tints, each overlapping
  // the one before; the tint in force when each is drawn is the one it shows.
  Image image = run(
      "local r = zo.LoadImages({'white'}, 'nearest', 'nearest')\n"
      "local w = r.white\n"
      "zo.root.child = stack(w:Tint(1, 0, 0):Translate(0, 0), w:Translate(0.0625, 0),\n"
      "                      zo.Tint(stack(w:Translate(0.125, 0), w:Tint(1, 0, 1):Translate(0.1875, 0)), 0.5, 0.5, 1),\n"
      "                      w:Tint(1, 1, 1, 0.5):Translate(0.25, 0))\n");
  EXPECT_TRUE(near(image, column(0), 320, red));
  EXPECT_TRUE(near(image, column(1), 320, white));
  EXPECT_TRUE(near(image, column(2), 320, {128, 128, 255}));  // under the outer tint
  EXPECT_TRUE(near(image, column(3), 320, {128, 0, 255}));    // (1, 0, 1) times (0.5, 0.5, 1)
  EXPECT_TRUE(near(image, column(4), 320, {191, 128, 255}));   // half white over that
  EXPECT_TRUE(near(image, column(5), 320, {128, 128, 128}));  // half white over black
}

}  // namespace
