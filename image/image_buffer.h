// Decoded pixels: what the PNG reader produces, the packer places, the glyph
// cutter divides and the atlas uploads. Engine-internal and short-lived.
#pragma once

#include <cstdint>
#include <string>

// Pixels are 32-bit words 0xAARRGGBB with straight alpha, the layout that
// zoTexImage uploads. Rows count from 0 at the bottom; the four box bounds
// are inclusive. Only the pixels of the box are stored, bottom row first,
// with a row stride of bb_width: box column c of box row r is word
// r * bb_width + c.
class ZOImageBuffer {
 public:
  explicit ZOImageBuffer(const char* name);
  ZOImageBuffer(const ZOImageBuffer&) = delete;
  ZOImageBuffer& operator=(const ZOImageBuffer&) = delete;
  virtual ~ZOImageBuffer();

  int bb_width() const { return bb_right - bb_left + 1; }
  int bb_height() const { return bb_top - bb_bottom + 1; }
  int num_bb_pixels() const { return bb_width() * bb_height(); }
  // Gives the buffer `count` words of zeroed pixels, replacing any it had.
  void allocate_pixels(int count);

  int width = 0;  // the whole image, before cropping
  int height = 0;
  int bb_left = 0, bb_top = 0, bb_right = 0, bb_bottom = 0;
  uint32_t* bb_pixels = nullptr;  // owned (malloc'd); num_bb_pixels() words
  std::string name;               // the name scripts use, not the file path
  bool is_glyph = false;
  std::string glyph_char;  // a glyph's character: one byte, or a UTF-8 sequence (image/utf8.h)
  float scaling = 1;  // resolution factor of the file variant the pixels came from
};

inline bool zoTransparent(uint32_t pixel) { return (pixel >> 24) == 0; }

// Copies src's box into dest's stored box with its bottom-left corner at
// column x, row y (both non-negative). A source that does not fit is logged
// and dest is left unchanged.
void zoPasteImage(const ZOImageBuffer* src, ZOImageBuffer* dest, int x, int y);
