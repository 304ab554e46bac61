// Packing image boxes into one atlas: a binary tree of free and used
// rectangles. Each occupant claims its box plus a one-pixel gap to the right
// and above, so neighbouring images never bleed into each other; images are
// never rotated.
#pragma once

#include <functional>
#include <memory>

#include "image/image_buffer.h"

constexpr int max_atlas_size = 2048;

// The error of an image that fits no atlas, with its name and box size.
constexpr const char* kImageTooLarge = "Image %s is too large (%dx%d).";
// Whether a box of width x height fits an empty atlas of max_atlas_size
// with its gap: 2047 x 2047 is the largest.
inline bool zoFitsAtlas(long width, long height) { return width < max_atlas_size && height < max_atlas_size; }

class ZOImagePacker {
 public:
  ZOImagePacker(int left, int bottom, int width, int height, int max_size = max_atlas_size);
  ZOImagePacker(const ZOImagePacker&) = delete;
  ZOImagePacker& operator=(const ZOImagePacker&) = delete;
  virtual ~ZOImagePacker();

  // Places the buffer in this node's region, or in its free sub-regions;
  // false when there is no room. The packer never owns the buffer.
  bool pack_image(ZOImageBuffer* buffer);
  // Number of occupants in the tree.
  int size() const;
  // Fills `out` (size() entries) with the occupants: each node, then its
  // top_node subtree, then its right_node subtree.
  void getImages(ZOImageBuffer** out) const;
  // Forgets every occupant and child; the buffers are not deleted.
  void clear();
  // Deletes every occupant buffer, then forgets occupants and children.
  void deleteOccupants();
  // Calls f with every occupied node: each node, then its right_node
  // subtree, then its top_node subtree (the order atlases are built in).
  void for_each_occupied(const std::function<void(const ZOImagePacker&)>& f) const;

  int left, bottom;   // pixel column and row (from the bottom) of the region
  int width, height;  // of the region; for the root, of the atlas
  int max_size;       // the width the root may grow to
  ZOImageBuffer* occupant = nullptr;  // at the region's bottom-left corner; null when free
  // Both present exactly when there is an occupant: the regions above it and
  // to its right.
  std::unique_ptr<ZOImagePacker> top_node, right_node;

 private:
  // What the free regions under an occupied node offer: the largest width,
  // height and smaller side of any one of them (regions with no area left
  // out). A box larger in any of these fits none of them, so the subtree is
  // passed over without walking it: every placement stays as it would be,
  // and packing thousands of glyphs no longer walks every occupant for each
  // new one. Kept up to date by pack_image, the only change made to an
  // occupied subtree; a free node's room is its own region.
  struct Room {
    int width = 0, height = 0, side = 0;
  };
  Room room_;
  Room room() const;
};

// -1, 0 or 1 as a's box is lower than, as high as or higher than b's.
int compare_img_bufs(const ZOImageBuffer* a, const ZOImageBuffer* b);

// Gives the buffer a place in the root's atlas, re-packing everything
// (tallest first) and growing the atlas (128 x 64, 128 x 128, 256 x 128 ...)
// when it does not fit as things are. False, with the root unchanged, when
// it cannot fit even at max_size.
bool zoPackImage(ZOImagePacker* root, ZOImageBuffer* buffer);

// A new buffer called `name`, the root's size, all transparent black, with
// every occupant pasted at its place.
ZOImageBuffer* zoCreateAtlasImage(const char* name, const ZOImagePacker* root);
