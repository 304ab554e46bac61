// Choosing the resolution variant of an image for the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/resource.h"
#include "image/image_path.h"
#include "render/screen.h"
#include "support/test_support.h"

namespace {

// Checks how an image name becomes a file: the ratio of window to design selects a level, the
// level gives an order of suffixes, and the first existing file in that order wins. The early
// tests take these steps singly, while the ImageFiles tests run image_path on files in a temporary
// directory. The screen size is global state, so tests that change it reset it.
TEST(ImageVariants, LevelFromTheScreenRatio) {
  struct Case {
    float ratio;
    ZOScalingLevel level;
  };
  // Below 8x, a level serves ratios up to and including 1.1 times its own scale: 2.2 still gives
  // 2x, 2.25 already gives 4x.
  const Case cases[] = {
      {8, ZO_SCALING_8X},   {4.41f, ZO_SCALING_8X},  {4.4f, ZO_SCALING_4X},  {2.25f, ZO_SCALING_4X},
      {2.2f, ZO_SCALING_2X}, {2, ZO_SCALING_2X},     {1.1f, ZO_SCALING_1X},  {1, ZO_SCALING_1X},
      {0.56f, ZO_SCALING_1X}, {0.55f, ZO_SCALING_05X}, {0.5f, ZO_SCALING_05X}, {0.275f, ZO_SCALING_025X},
      {0.1f, ZO_SCALING_025X},
  };
  for (const Case& c : cases) EXPECT_EQ(compute_integral_scaling(c.ratio), c.level) << c.ratio;
}

TEST(ImageVariants, RatioFollowsTheLimitingSide) {
  struct Case {
    int sw, sh;
    float dw, dh, want;
  };
  // The smaller quotient wins: 1280 / 480 is 2.67 and 720 / 320 is 2.25, so the first case gives
  // 2.25.
  const Case cases[] = {
      {1280, 720, 480, 320, 2.25f},  // wider than the design: the height limits
      {960, 640, 480, 320, 2},
      {480, 800, 480, 320, 1},       // taller: the width limits
      {960, 640, 960, 640, 1},
  };
  for (const Case& c : cases) {
    zoSetScreenSize(c.sw, c.sh);
    zoSetDesignScreenSize(c.dw, c.dh);
    EXPECT_FLOAT_EQ(compute_ideal_scaling(), c.want) << c.sw << "x" << c.sh;
  }
  zoResetScreen();
}

TEST(ImageVariants, SearchOrder) {
  auto order = [](ZOScalingLevel level) {
    std::string text;
    // A null pointer ends the list. The plain name is an empty suffix, which shows as a bar with
    // nothing before it.
    for (const char* const* s = zoScalingSuffixOrder(level); *s; ++s) text += std::string(*s) + "|";
    return text;
  };
  // After the wanted level come the lower ones, nearest first, then the higher ones, nearest
  // first.
  EXPECT_EQ(order(ZO_SCALING_8X), "_8x|_4x|_2x||_1x|_05x|_025x|");
  EXPECT_EQ(order(ZO_SCALING_4X), "_4x|_2x||_1x|_05x|_025x|_8x|");
  EXPECT_EQ(order(ZO_SCALING_2X), "_2x||_1x|_05x|_025x|_4x|_8x|");
  EXPECT_EQ(order(ZO_SCALING_1X), "|_1x|_05x|_025x|_2x|_4x|_8x|");
  EXPECT_EQ(order(ZO_SCALING_05X), "_05x|_025x||_1x|_2x|_4x|_8x|");
  EXPECT_EQ(order(ZO_SCALING_025X), "_025x|_05x||_1x|_2x|_4x|_8x|");
}

TEST(ImageVariants, ScalingOfAPath) {
  // A suffix counts only directly before the extension, so _2xl and the _4x in a directory name
  // are ignored.
  const std::pair<const char*, float> cases[] = {
      {"img/hero_05x.png", 0.5f}, {"img/hero.png", 1},      {"img/hero_2xl.png", 1}, {"img/hero_2x.png", 2},
      {"img/hero_2x.png_", 2},    {"hero_025x.png", 0.25f}, {"hero_8x.png", 8},      {"a_4x.b/hero_1x.png", 1},
  };
  for (auto [path, want] : cases) EXPECT_EQ(get_img_scaling(path), want) << path;
}

class ImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    prefix_ = dir_.path();
    zoSetResourcePrefix(prefix_.c_str());
  }
  void TearDown() override { zoResetScreen(); }
  // The window at `ratio` times the default 960 x 640 design.
  void screen(float ratio) { zoSetScreenSize(static_cast<int>(960 * ratio), static_cast<int>(640 * ratio)); }
  std::string chosen(const char* name) {
    std::string path = image_path(name);
    // Drops the prefix and the slash after it.
    return path.substr(prefix_.size() + 1);
  }
  TempDir dir_;
  std::string prefix_;
};

TEST_F(ImageFiles, PlainNameBeforeOneXAndPngBeforePngUnderscore) {
  screen(1);
  dir_.write("a_1x.png", "");
  dir_.write("a.png_", "");
  // The suffix outranks the extension: both spellings of the plain name are tried before _1x.
  EXPECT_EQ(chosen("a"), "a.png_");
  dir_.write("a.png", "");
  EXPECT_EQ(chosen("a"), "a.png");
}

TEST_F(ImageFiles, LowerLevelsBeforeHigherOnes) {
  dir_.write("b_05x.png", "");
  dir_.write("b_4x.png", "");
  screen(2);
  // Ratio 2 wants 2x; with no _2x, plain or _1x file, the search meets _05x before _4x.
  EXPECT_EQ(chosen("b"), "b_05x.png");
  screen(3);
  EXPECT_EQ(chosen("b"), "b_4x.png");
  screen(0.3f);
  EXPECT_EQ(chosen("b"), "b_05x.png");
}

TEST_F(ImageFiles, OnlyTheHighestVariantIsFoundAtEveryLevel) {
  dir_.write("levels/c_8x.png", "");
  // These ratios select each of the six levels once; for all but the last, _8x is the final suffix
  // tried.
  for (float ratio : {0.2f, 0.5f, 1.0f, 2.0f, 3.0f, 8.0f}) {
    screen(ratio);
    EXPECT_EQ(chosen("levels/c"), "levels/c_8x.png") << ratio;
  }
}

TEST_F(ImageFiles, NoVariantLogsAndNamesThePlainFile) {
  screen(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(chosen("ghost"), "ghost.png");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: no suitable images found for ghost\n");
}

}  // namespace
