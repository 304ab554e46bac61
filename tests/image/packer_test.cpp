// The atlas packer: placements with the one-pixel gap, re-packing, growth
// and the atlas pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image/packer.h"

namespace {

// An opaque buffer whose box is w x h, every word `colour`.
std::unique_ptr<ZOImageBuffer> box(int w, int h, uint32_t colour = 0xff000000, const char* name = "box") {
  auto b = std::make_unique<ZOImageBuffer>(name);
  b->width = w;
  b->height = h;
  b->bb_right = w - 1;
  b->bb_top = h - 1;
  b->allocate_pixels(w * h);
  for (int i = 0; i < w * h; ++i) b->bb_pixels[i] = colour;
  return b;
}

// Where each buffer went: "name@left,bottom" in the atlas walk order.
std::string placements(const ZOImagePacker& root) {
  std::string text;
  root.for_each_occupied([&](const ZOImagePacker& n) {
    text += n.occupant->name + "@" + std::to_string(n.left) + "," + std::to_string(n.bottom) + " ";
  });
  return text;
}

std::string size_of(const ZOImagePacker& root) { return std::to_string(root.width) + "x" + std::to_string(root.height); }

TEST(Packer, SecondImageGoesAboveWhenItDoesNotFitBeside) {
  ZOImagePacker root(0, 0, 64, 64);
  auto a = box(30, 20, 0, "a"), b = box(20, 30, 0, "b");
  ASSERT_TRUE(zoPackImage(&root, a.get()));
  ASSERT_TRUE(zoPackImage(&root, b.get()));
  EXPECT_EQ(placements(root), "a@0,0 b@0,21 ");
  EXPECT_EQ(size_of(root), "64x64");
  // The free regions left: right of a (33 x 21) and right of b, above b.
  EXPECT_EQ(root.right_node->left, 31);
  EXPECT_EQ(root.right_node->width, 33);
  EXPECT_EQ(root.right_node->height, 21);
  EXPECT_EQ(root.size(), 2);
}

TEST(Packer, GrowthSequence) {
  // A 64 x 64 box needs 65 x 65 with the gap: 64 x 64, then 128 x 64, then 128 x 128.
  ZOImagePacker root(0, 0, 64, 64);
  auto b = box(64, 64);
  ASSERT_TRUE(zoPackImage(&root, b.get()));
  EXPECT_EQ(size_of(root), "128x128");

  // Every step of the sequence, one box at a time just too large for the last.
  const struct {
    int w, h;
    const char* size;
  } steps[] = {{100, 60, "128x64"},    {100, 100, "128x128"},   {200, 100, "256x128"},  {200, 200, "256x256"},
               {500, 200, "512x256"},  {500, 500, "512x512"},   {1000, 500, "1024x512"}, {1000, 1000, "1024x1024"},
               {2000, 1000, "2048x1024"}, {2000, 2000, "2048x2048"}, {2047, 2047, "2048x2048"}};
  for (const auto& s : steps) {
    ZOImagePacker fresh(0, 0, 64, 64);
    auto big = box(s.w, s.h);
    ASSERT_TRUE(zoPackImage(&fresh, big.get())) << s.w << "x" << s.h;
    EXPECT_EQ(size_of(fresh), s.size) << s.w << "x" << s.h;
  }
}

TEST(Packer, TooLargeLeavesTheRootUnchanged) {
  ZOImagePacker root(0, 0, 64, 64);
  auto small = box(10, 10, 0, "small");
  ASSERT_TRUE(zoPackImage(&root, small.get()));
  for (auto [w, h] : {std::pair{2048, 1}, std::pair{1, 2048}, std::pair{3000, 3000}}) {
    auto big = box(w, h);
    EXPECT_FALSE(zoPackImage(&root, big.get())) << w << "x" << h;
    EXPECT_EQ(size_of(root), "64x64");
    EXPECT_EQ(placements(root), "small@0,0 ");
  }
}

TEST(Packer, RepackingPutsTheTallestFirst) {
  // Three boxes that fit 64 x 64 only when re-packed by height.
  ZOImagePacker root(0, 0, 64, 64);
  auto a = box(40, 10, 0, "a"), b = box(40, 10, 0, "b"), c = box(20, 50, 0, "c");
  ASSERT_TRUE(zoPackImage(&root, a.get()));
  ASSERT_TRUE(zoPackImage(&root, b.get()));
  EXPECT_EQ(placements(root), "a@0,0 b@0,11 ");
  ASSERT_TRUE(zoPackImage(&root, c.get()));
  EXPECT_EQ(size_of(root), "64x64");
  // c first, then b and a (equal heights keep their collected order, taken
  // from the end) beside it.
  EXPECT_EQ(placements(root), "c@0,0 b@21,0 a@21,11 ");
}

TEST(Packer, FullAtlasFailsAtMaxSize) {
  ZOImagePacker root(0, 0, 64, 64);
  std::vector<std::unique_ptr<ZOImageBuffer>> boxes;
  int packed = 0;
  for (;;) {
    boxes.push_back(box(1000, 1000));
    if (!zoPackImage(&root, boxes.back().get())) break;
    ++packed;
  }
  EXPECT_EQ(packed, 4);
  EXPECT_EQ(size_of(root), "2048x2048");
  EXPECT_EQ(root.size(), 4);
}

TEST(Packer, OccupantLists) {
  ZOImagePacker root(0, 0, 64, 64);
  auto a = box(30, 20, 0, "a"), b = box(20, 30, 0, "b"), c = box(10, 10, 0, "c");
  for (auto* p : {a.get(), b.get(), c.get()}) ASSERT_TRUE(zoPackImage(&root, p));
  // c lands right of a; getImages walks top subtrees before right ones.
  EXPECT_EQ(placements(root), "a@0,0 c@31,0 b@0,21 ");
  std::vector<ZOImageBuffer*> images(root.size());
  root.getImages(images.data());
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0]->name + images[1]->name + images[2]->name, "abc");
  root.clear();
  EXPECT_EQ(root.size(), 0);
  EXPECT_EQ(root.top_node, nullptr);

  // deleteOccupants deletes the buffers (the sanitizer build would report a leak otherwise).
  ZOImagePacker owner(0, 0, 64, 64);
  ASSERT_TRUE(zoPackImage(&owner, box(5, 5).release()));
  ASSERT_TRUE(zoPackImage(&owner, box(5, 5).release()));
  owner.deleteOccupants();
  EXPECT_EQ(owner.size(), 0);
}

TEST(Packer, AtlasPixelsHoldEveryImageWithTransparentGaps) {
  ZOImagePacker root(0, 0, 64, 64);
  auto red = box(30, 20, 0xffff0000, "red"), green = box(20, 30, 0xff00ff00, "green");
  ASSERT_TRUE(zoPackImage(&root, red.get()));
  ASSERT_TRUE(zoPackImage(&root, green.get()));
  std::unique_ptr<ZOImageBuffer> atlas(zoCreateAtlasImage("atlas", &root));
  ASSERT_EQ(atlas->bb_width(), 64);
  ASSERT_EQ(atlas->bb_height(), 64);
  EXPECT_EQ(atlas->name, "atlas");
  auto at = [&](int x, int y) { return atlas->bb_pixels[y * 64 + x]; };
  EXPECT_EQ(at(0, 0), 0xffff0000u);
  EXPECT_EQ(at(29, 19), 0xffff0000u);
  EXPECT_EQ(at(30, 0), 0u);   // gap column
  EXPECT_EQ(at(0, 20), 0u);   // gap row
  EXPECT_EQ(at(0, 21), 0xff00ff00u);
  EXPECT_EQ(at(19, 50), 0xff00ff00u);
  EXPECT_EQ(at(20, 21), 0u);
  EXPECT_EQ(at(0, 51), 0u);
  EXPECT_EQ(at(63, 63), 0u);
}

// The packer passes over subtrees with no region large enough: each box
// still lands where a walk of every free region (right first, then above)
// puts it, the first region it fits. Boxes of every shape, unsorted, until
// the atlas is full, and then in the tallest-first order fonts use.
TEST(Packer, PlacesEachBoxWhereAWalkOfEveryRegionWould) {
  struct Region {
    Region(int l, int b, int w, int h) : left(l), bottom(b), width(w), height(h) {}
    int left, bottom, width, height;
    bool used = false;
    std::unique_ptr<Region> top, right;
    // Where a box of w x h (its gap included) goes, or false.
    bool place(int w, int h, int* x, int* y) {
      if (used) return right->place(w, h, x, y) || top->place(w, h, x, y);
      if (w > width || h > height) return false;
      used = true;
      top = std::make_unique<Region>(left, bottom + h, width, height - h);
      right = std::make_unique<Region>(left + w, bottom, width - w, h);
      *x = left;
      *y = bottom;
      return true;
    }
  };
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % n);
  };
  for (bool tallest_first : {false, true}) {
    std::vector<std::unique_ptr<ZOImageBuffer>> boxes;
    // Mostly glyph-sized, a quarter up to ten times as wide or high.
    for (int i = 0; i < 3000; ++i) {
      const int w = 1 + next(next(4) == 0 ? 120 : 12), h = 1 + next(next(4) == 0 ? 90 : 14);
      boxes.push_back(box(w, h));
    }
    if (tallest_first)
      std::stable_sort(boxes.begin(), boxes.end(),
                       [](const auto& a, const auto& b) { return a->bb_height() > b->bb_height(); });
    ZOImagePacker packer(0, 0, 512, 512);
    Region walk(0, 0, 512, 512);
    int placed = 0;
    for (auto& b : boxes) {
      int x = -1, y = -1;
      const bool fits = walk.place(b->bb_width() + 1, b->bb_height() + 1, &x, &y);
      ASSERT_EQ(packer.pack_image(b.get()), fits) << placed;
      placed += fits;
      if (fits) b->name = std::to_string(x) + "," + std::to_string(y);
    }
    EXPECT_GT(placed, 150);
    EXPECT_LT(placed, 3000) << "the atlas filled up";
    packer.for_each_occupied([](const ZOImagePacker& n) {
      EXPECT_EQ(n.occupant->name, std::to_string(n.left) + "," + std::to_string(n.bottom));
    });
  }
}

}  // namespace
