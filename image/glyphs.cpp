/*
 * Cuts a one-row strip of characters into separate buffers by scanning its box for fully
 * transparent columns. One cursor moves right through the columns and another through the
 * character string, pairing them in order until either runs out. Pixels are copied row by row, so
 * the pieces do not depend on the strip afterwards.
 */
#include "image/glyphs.h"

#include <cstring>

#include "image/utf8.h"

bool transparent_column(const ZOImageBuffer* buffer, int col) {
  const int w = buffer->bb_width(), h = buffer->bb_height();
  for (int r = 0; r < h; ++r)
    if (!zoTransparent(buffer->bb_pixels[static_cast<size_t>(r) * w + col])) return false;
  return true;
}

// Columns first..last (last may be first - 1: an empty glyph) of every row.
static ZOImageBuffer* cut_glyph(const ZOImageBuffer* font, int first, int last, std::string c) {
  auto* glyph = new ZOImageBuffer(font->name.c_str());
  glyph->scaling = font->scaling;
  glyph->is_glyph = true;
  glyph->glyph_char = std::move(c);
  glyph->width = last - first + 1;
  glyph->height = font->bb_height();
  glyph->bb_left = 0;
  glyph->bb_bottom = 0;
  glyph->bb_right = glyph->width - 1;
  glyph->bb_top = glyph->height - 1;
  // The bounds must be set before this, as num_bb_pixels() is computed from them.
  glyph->allocate_pixels(glyph->num_bb_pixels());
  const int w = glyph->width, stride = font->bb_width();
  if (w > 0)
    for (int r = 0; r < glyph->height; ++r)
      memcpy(glyph->bb_pixels + static_cast<size_t>(r) * w, font->bb_pixels + static_cast<size_t>(r) * stride + first,
             w * sizeof(uint32_t));
  return glyph;
}

std::vector<std::unique_ptr<ZOImageBuffer>> zoImageBufferToGlyphs(const ZOImageBuffer* font,
                                                                  const std::string& glyphs) {
  std::vector<std::unique_ptr<ZOImageBuffer>> result;
  const int width = font->bb_width();
  int start = 0, col = 0;
  uint32_t code_point;
  for (size_t i = 0; i < glyphs.size() && col < width;) {
    const int length = zoUtf8Next(glyphs.data() + i, glyphs.size() - i, &code_point);
    while (col < width && !transparent_column(font, col)) ++col;
    // With ink in columns 0-2 and 5-6, the first cut is 0..2; the scan then skips to 5, start
    // becomes 4 and the second cut is 4..6.
    result.emplace_back(cut_glyph(font, start, col - 1, glyphs.substr(i, length)));
    i += length;
    while (col < width && transparent_column(font, col)) ++col;
    start = col - 1;  // the last transparent column before the next glyph
  }
  return result;
}
