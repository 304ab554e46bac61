// Image nodes and zo.LoadImages through the real script host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/atlas.h"
#include "image/image.h"
#include "render/screen.h"
#include "support/png_file.h"
#include "support/script_host.h"

namespace {


// An opaque buffer whose box is w x h at (left, bottom) of a whole image.
ZOImageBuffer* buffer(int width, int height, int left, int bottom, int w, int h, float scaling = 1) {
  // The box edges are inclusive, so the last column is left + w - 1: a box 80 wide at column 10
  // ends at column 89. The caller owns the returned buffer.
  auto* b = new ZOImageBuffer("img");
  b->width = width;
  b->height = height;
  b->bb_left = left;
  b->bb_bottom = bottom;
  b->bb_right = left + w - 1;
  b->bb_top = bottom + h - 1;
  b->scaling = scaling;
  b->allocate_pixels(w * h);
  return b;
}

class ImageNodes : public testing::Test {
 protected:
  // One world unit per design pixel.
  void SetUp() override { zoSetViewPort(0, 0, 960, 640); }
  // The view port is shared state. Without the reset, later tests that count on the default scale
  // would measure images in the wrong units.
  void TearDown() override { zoResetScreen(); }
};

// World corners are measured from the centre of the whole image, not of its box, then divided by
// the scaling. Here the centre is (50, 25) and the scaling 2: left is (10 - 50) / 2 = -20, right
// (90 - 50) / 2 = 20, bottom (5 - 25) / 2 = -10 and top (45 - 25) / 2 = 10. Corners run
// anticlockwise from the bottom left.
TEST_F(ImageNodes, WorldCornersCentreTheWholeImage) {
  ZOImagePacker root(0, 0, 128, 128);
  ASSERT_TRUE(zoPackImage(&root, buffer(100, 50, 10, 5, 80, 40, 2)));
  {
    // A new atlas starts with no references and the image takes the first. The inner block ends
    // the image's life before the live count is checked.
    ZOImage image(new ZOAtlas(&root, ZO_FILTER_LINEAR, ZO_FILTER_LINEAR), 128, 128, &root);
    EXPECT_EQ(image.width, 50);
    EXPECT_EQ(image.height, 25);
    const float want[8] = {-20, -10, 20, -10, 20, 10, -20, 10};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.world_vertices[i], want[i]) << i;
    EXPECT_EQ(image.atlas->ref_count, 1);
  }
  EXPECT_EQ(zoNumLiveAtlases(), 0) << "the last image deletes its atlas";
  // Destroying a packer leaves its occupants alone, so the heap buffer has to be deleted
  // explicitly.
  root.deleteOccupants();
}

// The full atlas side spans 8192 units. In a 128 x 64 atlas a column is 64 units and a row 128, so
// the left edge is 65 * 64 = 4160, the right (65 + 30) * 64 = 6080 and the top 20 * 128 = 2560.
TEST_F(ImageNodes, TextureCornersInEighthousandthsOfTheAtlas) {
  ZOImagePacker root(0, 0, 128, 64);
  auto* atlas = new ZOAtlas(&root, ZO_FILTER_LINEAR, ZO_FILTER_LINEAR);
  // Without this reference the count would drop to zero with the first image, and the atlas would
  // be gone before the second is built.
  atlas->retain();  // kept for the second image
  // Packer nodes made by hand, without children.
  ZOImagePacker node(65, 0, 63, 64);
  node.occupant = buffer(30, 20, 0, 0, 30, 20);
  {
    ZOImage image(atlas, 128, 64, &node);
    const int want[8] = {4160, 0, 6080, 0, 6080, 2560, 4160, 2560};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.tex_coords[i], want[i]) << i;
    EXPECT_EQ(atlas->ref_count, 2);
  }
  EXPECT_EQ(atlas->ref_count, 1);
  // At the bottom-left of a 2048 x 2048 atlas, a 2047-pixel box nearly fills it.
  ZOImagePacker corner(0, 0, 2048, 2048);
  corner.occupant = buffer(2047, 2047, 0, 0, 2047, 2047);
  {
    ZOImage image(atlas, 2048, 2048, &corner);
    // 2048 pixels share 8192 units, 4 each, so the far edges are at 2047 * 4 = 8188.
    EXPECT_EQ(image.tex_coords[2], 8188);
    EXPECT_EQ(image.tex_coords[5], 8188);
  }
  atlas->release();
  EXPECT_EQ(zoNumLiveAtlases(), 0);
  // These nodes are not part of root's tree, so their buffers are deleted one by one.
  delete node.occupant;
  delete corner.occupant;
}

class LoadImages : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // Taken after the base set-up, so that atlases_made() counts only what the test itself causes.
    atlases_before_ = zoAtlasCount();
  }
  void TearDown() override {
    // The base teardown comes first because some tests end with images still held in the global r;
    // the count can reach zero only once those are released.
    ScriptTest::TearDown();
    EXPECT_EQ(zoNumLiveAtlases(), 0) << "atlases outlived their images";
  }
  // An opaque w x h image in the game's directory.
  void image(const std::string& name, int w, int h, uint32_t colour = 0xff808080) {
    ASSERT_TRUE(write_png(game_.path() + "/" + name, w, h, std::vector<uint32_t>(w * h, colour)));
  }
  // A font image of three glyphs, 5, 4 and 6 columns wide, 2-column gaps.
  void font(const std::string& name) {
    // 5 + 2 + 4 + 2 + 6 = 19 columns, which must agree with the width passed to write_png. The
    // gaps are fully transparent.
    const std::string columns = "#####..####..######";
    std::vector<uint32_t> pixels;
    for (int r = 0; r < 3; ++r)
      for (char c : columns) pixels.push_back(c == '#' ? 0xffffffff : 0);
    ASSERT_TRUE(write_png(game_.path() + "/" + name, 19, 3, pixels));
  }
  int atlases_made() { return zoAtlasCount() - atlases_before_; }
  int atlases_before_ = 0;
};

TEST_F(LoadImages, ArgumentErrors) {
  // A side of 2048 is just too large: the packer adds a one-pixel gap, and 2049 exceeds the
  // largest atlas side of 2048.
  image("wide.png", 2048, 1);
  image("high.png", 1, 2048);
  const std::pair<const char*, const char*> cases[] = {
      {"zo.LoadImages()", "Expecting at least 1 args, got 0."},
      {"zo.LoadImages({}, 9728)", "Expecting a string in argument 2"},
      {"zo.LoadImages({}, 'linear', {})", "Expecting a string in argument 3"},
      {"zo.LoadImages({}, 'bilinear')", "Unrecognised texture filter: bilinear"},
      {"zo.LoadImages({}, 'nearest', 'Linear')", "Unrecognised texture filter: Linear"},
      {"zo.LoadImages('ball', 'paddle')",
       "Unrecognised texture filter: paddle (zo.LoadImages takes the image names in one table: "
       "zo.LoadImages({\"name\", ...}, [min_filter], [mag_filter]))"},
      {"zo.LoadImages({true})", "Entries must be strings or tables"},
      {"zo.LoadImages({{glyphs = 'abc'}})", "Expecting a font field in table entry."},
      {"zo.LoadImages({{font = 'f'}})", "Expecting a glyphs field in table entry."},
      {"zo.LoadImages({{font = 'f', glyphs = 3}})", "Expecting a glyphs field in table entry."},
      {"zo.LoadImages({'wide'})", "Image wide is too large (2048x1)."},
      {"zo.LoadImages({'high'})", "Image high is too large (1x2048)."},
  };
  for (auto [code, message] : cases) EXPECT_EQ(error(code), message) << code;
  EXPECT_EQ(atlases_made(), 0) << "no atlas without images";
}

TEST_F(LoadImages, ResultTable) {
  image("a.png", 20, 10);
  image("b.png", 4, 4);
  image("7.png", 2, 2);
  font("f.png");
  // The screen at its default: one design pixel is 1/320 world units.
  EXPECT_EQ(run("function px(x) return math.floor(x * 320 + 0.5) end"), "");
  EXPECT_EQ(run("r = zo.LoadImages({'a', 'b', 7, 'ghost', 'a', {font = 'f', glyphs = 'xyz'},"
                "                    {font = 'nofont', glyphs = 'q'}})"),
            "");
  EXPECT_EQ(eval("r.a.type"), "zo.Image");
  EXPECT_EQ(eval("px(r.a.width) .. 'x' .. px(r.a.height)"), "20x10");
  EXPECT_EQ(eval("r.a.right - r.a.left == r.a.width"), "true");
  EXPECT_EQ(eval("r['7'] ~= nil and r.ghost == nil and r.nofont == nil"), "true");
  // The second and third glyphs measure one more than their 4 and 6 drawn columns; the first
  // measures exactly its 5.
  EXPECT_EQ(eval("px(r.f.x.width) .. ' ' .. px(r.f.y.width) .. ' ' .. px(r.f.z.width)"), "5 5 7");
  EXPECT_EQ(eval("px(r.f.x.height)"), "3");
  EXPECT_EQ(run("n = 0 for k in pairs(r) do n = n + 1 end nf = 0 for k in pairs(r.f) do nf = nf + 1 end"), "");
  // Four keys: a, b, '7' and f. The repeated 'a' shares one key, the number 7 becomes a string
  // key, and the two missing files add none.
  EXPECT_EQ(eval("n .. ' ' .. nf"), "4 3");
  EXPECT_EQ(atlases_made(), 1) << "everything fits one atlas";
  // Collects twice because Lua runs an object's finalizer in one cycle and frees the object in a
  // later one.
  EXPECT_EQ(run("r = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveAtlases(), 0);
}

TEST_F(LoadImages, MissingFilesAreLoggedAndLeftOut) {
  std::string log = logged("r = zo.LoadImages({'ghost'})");
  EXPECT_NE(log.find("WARNING: no suitable images found for ghost\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error: Unable to open " + game_.path() + "/ghost.png for reading: "), std::string::npos) << log;
  EXPECT_EQ(eval("next(r)"), "nil");
}

TEST_F(LoadImages, EmptyListMakesNoAtlas) {
  EXPECT_EQ(eval("next(zo.LoadImages({}))"), "nil");
  EXPECT_EQ(eval("next(zo.LoadImages({}, 'nearest', 'nearest'))"), "nil");
  EXPECT_EQ(atlases_made(), 0);
}

// With its gap each image takes 1001 pixels, so two fit along a side of 2048 (2002) but not three,
// giving four to an atlas.
TEST_F(LoadImages, FullAtlasIsEmittedAndANewOneStarted) {
  for (int i = 1; i <= 5; ++i) image("big" + std::to_string(i) + ".png", 1000, 1000);
  EXPECT_EQ(run("r = zo.LoadImages({'big1', 'big2', 'big3', 'big4', 'big5'})"), "");
  EXPECT_EQ(atlases_made(), 2);
  // The first four share a 2048 x 2048 atlas (4 units per pixel), the fifth
  // starts a new one that grows to 1024 x 1024 (8 units per pixel).
  EXPECT_EQ(eval("r.big1.tex_right - r.big1.tex_left"), "4000");
  EXPECT_EQ(eval("r.big5.tex_left .. ' ' .. r.big5.tex_right .. ' ' .. r.big5.tex_top"), "0 8000 8000");
  // The first atlas lives while any of its images does.
  EXPECT_EQ(run("r.big5 = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveAtlases(), 1);
  // Drops three of the four images in the first atlas; big3 alone must keep it alive.
  EXPECT_EQ(run("r = {r.big3} collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveAtlases(), 1);
  EXPECT_EQ(run("r = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveAtlases(), 0);
}

TEST_F(LoadImages, TooLargeImageAfterOthersEmitsThemFirst) {
  image("small.png", 8, 8);
  image("huge.png", 2100, 4);
  // The error is raised before the assignment, so r never receives the images already made and
  // they are garbage at once.
  EXPECT_EQ(error("r = zo.LoadImages({'small', 'huge'})"), "Image huge is too large (2100x4).");
  EXPECT_EQ(atlases_made(), 1);
  EXPECT_EQ(run("collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveAtlases(), 0) << "the images of an aborted call are collected with their atlas";
}

TEST_F(LoadImages, NodeFieldsAreReadOnly) {
  image("a.png", 2, 2);
  EXPECT_EQ(run("r = zo.LoadImages({'a'})"), "");
  EXPECT_EQ(error("r.a.width = 3"), "Attempt to set readonly field 'width'");
  EXPECT_EQ(error("r.a.tex_left = 3"), "Attempt to set readonly field 'tex_left'");
  // A textured node made by a script has no texture and draws nothing.
  EXPECT_EQ(eval("zo.TexturedNode().right"), "0");
}

TEST_F(LoadImages, CreatingAnImageDirectlyIsAnError) {
  EXPECT_EQ(error("zo.Image()"), "Don't create an image directly. Use zo.LoadImages instead.");
  // The field table is applied before direct creation is refused, so the readonly error is the one
  // reported.
  EXPECT_EQ(error("zo.Image{width = 1}"), "Attempt to set readonly field 'width'");
}

}  // namespace
