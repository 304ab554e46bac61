// Bitmap fonts: one image holding every character on one row, separated by
// fully transparent columns, cut into one image buffer per character.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/image_buffer.h"

// True when every stored pixel of box column `col` has alpha 0.
bool transparent_column(const ZOImageBuffer* buffer, int col);

// One glyph buffer per character of `glyphs` (in order; a character is a
// UTF-8 sequence or a single byte, image/utf8.h), cut
// from the font's box left to right; characters beyond the last glyph get
// none. Each glyph is as high as the font's box, so all share one baseline;
// every glyph but the first carries the one transparent column before it.
std::vector<std::unique_ptr<ZOImageBuffer>> zoImageBufferToGlyphs(const ZOImageBuffer* font,
                                                                  const std::string& glyphs);
