/*
 * Places image boxes by splitting a region each time one lands in it: a strip to the box's right,
 * only as high as the box, and everything above at full width. pack_image descends through these
 * regions and refreshes each node's cached room on the way back up. When that fails, zoPackImage
 * rehearses a full re-pack on a scratch tree, so the root is cleared only once a layout is known
 * to fit.
 */
#include "image/packer.h"

#include <algorithm>
#include <vector>

ZOImagePacker::ZOImagePacker(int left_, int bottom_, int width_, int height_, int max_size_)
    : left(left_), bottom(bottom_), width(width_), height(height_), max_size(max_size_) {}

ZOImagePacker::~ZOImagePacker() = default;

ZOImagePacker::Room ZOImagePacker::room() const {
  if (occupant) return room_;
  // A remnant of 0 x 20 would otherwise still report a height of 20.
  if (width <= 0 || height <= 0) return Room();
  return {width, height, std::min(width, height)};
}

bool ZOImagePacker::pack_image(ZOImageBuffer* buffer) {
  const int w = buffer->bb_width() + 1, h = buffer->bb_height() + 1;
  const Room here = room();
  // Free regions of 100 x 10 and 10 x 100 give a room of 100, 100, 10, so a 50 x 50 claim is
  // refused by the side test alone.
  if (w > here.width || h > here.height || std::min(w, h) > here.side) return false;
  if (occupant) {
    if (!right_node->pack_image(buffer) && !top_node->pack_image(buffer)) return false;
  } else {
    occupant = buffer;
    // A 9 x 19 box claims 10 x 20 of a 64 x 64 region, leaving 64 x 44 above and 54 x 20 to the
    // right.
    top_node = std::make_unique<ZOImagePacker>(left, bottom + h, width, height - h, max_size);
    right_node = std::make_unique<ZOImagePacker>(left + w, bottom, width - w, h, max_size);
  }
  const Room right = right_node->room(), top = top_node->room();
  room_ = {std::max(right.width, top.width), std::max(right.height, top.height), std::max(right.side, top.side)};
  return true;
}

int ZOImagePacker::size() const {
  if (!occupant) return 0;
  return 1 + top_node->size() + right_node->size();
}

// Returns the end of what it wrote.
static ZOImageBuffer** collect(const ZOImagePacker& node, ZOImageBuffer** out) {
  if (!node.occupant) return out;
  *out++ = node.occupant;
  out = collect(*node.top_node, out);
  return collect(*node.right_node, out);
}

void ZOImagePacker::getImages(ZOImageBuffer** out) const { collect(*this, out); }

void ZOImagePacker::clear() {
  occupant = nullptr;
  top_node.reset();
  right_node.reset();
}

void ZOImagePacker::deleteOccupants() {
  if (occupant) {
    // The subtrees go first, while the child nodes still exist: clear() frees the nodes but not
    // their buffers.
    top_node->deleteOccupants();
    right_node->deleteOccupants();
    delete occupant;
  }
  clear();
}

void ZOImagePacker::for_each_occupied(const std::function<void(const ZOImagePacker&)>& f) const {
  if (!occupant) return;
  f(*this);
  right_node->for_each_occupied(f);
  top_node->for_each_occupied(f);
}

int compare_img_bufs(const ZOImageBuffer* a, const ZOImageBuffer* b) {
  if (a->bb_height() < b->bb_height()) return -1;
  return a->bb_height() > b->bb_height() ? 1 : 0;
}

// Inserts the images tallest first (from the end of the list sorted by
// height); false at the first that does not fit.
static bool insert_all(ZOImagePacker* packer, const std::vector<ZOImageBuffer*>& sorted) {
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    if (!packer->pack_image(*it)) return false;
  return true;
}

bool zoPackImage(ZOImagePacker* root, ZOImageBuffer* buffer) {
  if (root->pack_image(buffer)) return true;

  std::vector<ZOImageBuffer*> images(root->size());
  root->getImages(images.data());
  images.push_back(buffer);
  std::stable_sort(images.begin(), images.end(),
                   [](const ZOImageBuffer* a, const ZOImageBuffer* b) { return compare_img_bufs(a, b) < 0; });

  ZOImagePacker scratch(root->left, root->bottom, root->width, root->height, root->max_size);
  bool fits = insert_all(&scratch, images);
  scratch.clear();
  if (fits) {
    root->clear();
    // Cannot fail: the same list in the same order has just fitted a scratch tree of this size.
    insert_all(root, images);
    return true;
  }
  for (;;) {
    if (scratch.width > scratch.height)
      scratch.height = scratch.width;
    else
      scratch.width *= 2;
    // Testing the width is enough for growth, since the height is only ever raised to the width.
    if (scratch.width > scratch.max_size) return false;
    fits = insert_all(&scratch, images);
    scratch.clear();
    if (fits) {
      root->clear();
      // The new size must be set before inserting, because the child regions are cut from it.
      root->width = scratch.width;
      root->height = scratch.height;
      insert_all(root, images);
      return true;
    }
  }
}

ZOImageBuffer* zoCreateAtlasImage(const char* name, const ZOImagePacker* root) {
  auto* atlas = new ZOImageBuffer(name);
  atlas->width = root->width;
  atlas->height = root->height;
  atlas->bb_left = 0;
  atlas->bb_bottom = 0;
  atlas->bb_right = root->width - 1;
  atlas->bb_top = root->height - 1;
  // The box edges are inclusive and must be set first, as the pixel count comes from them.
  atlas->allocate_pixels(atlas->num_bb_pixels());
  root->for_each_occupied(
      [atlas](const ZOImagePacker& node) { zoPasteImage(node.occupant, atlas, node.left, node.bottom); });
  return atlas;
}
