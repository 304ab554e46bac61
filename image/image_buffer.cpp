#include "image/image_buffer.h"

#include <cstdlib>
#include <cstring>

#include "base/util.h"

ZOImageBuffer::ZOImageBuffer(const char* name_) : name(name_) {}

ZOImageBuffer::~ZOImageBuffer() { free(bb_pixels); }

// calloc: large blocks come zeroed from the system, so the parts of an atlas
// that no image covers cost neither a clearing pass nor memory.
void ZOImageBuffer::allocate_pixels(int count) {
  free(bb_pixels);
  bb_pixels = static_cast<uint32_t*>(calloc(count > 0 ? count : 1, sizeof(uint32_t)));
  if (!bb_pixels) {
    zoLog("Out of memory for %d pixels of %s", count, name.c_str());
    zoAbort("zoimage");
  }
}

void zoPasteImage(const ZOImageBuffer* src, ZOImageBuffer* dest, int x, int y) {
  const int w = src->bb_width(), h = src->bb_height();
  if (x + w > dest->bb_width()) {
    zoLog("%s too wide to be pasted into %s at x = %d", src->name.c_str(), dest->name.c_str(), x);
    return;
  }
  if (y + h > dest->bb_height()) {
    zoLog("%s too high to be pasted into %s at y = %d", src->name.c_str(), dest->name.c_str(), y);
    return;
  }
  if (w <= 0) return;
  const int stride = dest->bb_width();
  for (int r = 0; r < h; ++r)
    memcpy(dest->bb_pixels + static_cast<size_t>(y + r) * stride + x, src->bb_pixels + static_cast<size_t>(r) * w,
           w * sizeof(uint32_t));
}
