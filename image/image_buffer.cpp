#include "image/image_buffer.h"

#include <cstring>

#include "host/util.h"

ZOImageBuffer::ZOImageBuffer(const char* name_) : name(name_) {}

ZOImageBuffer::~ZOImageBuffer() { delete[] bb_pixels; }

void ZOImageBuffer::allocate_pixels(int count) {
  delete[] bb_pixels;
  bb_pixels = new uint32_t[count > 0 ? count : 0]();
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
