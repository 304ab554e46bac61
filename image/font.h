// Fonts from TrueType and OpenType files: FreeType draws the glyphs of the
// characters a game asks for into glyph buffers, which zo.LoadFont packs
// into atlases like any image (image/load_font.cpp). Nothing here touches
// Lua or GL, so the fuzz harness runs it on any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_buffer.h"

// The largest pixel size zo.LoadFont draws at: the glyphs of a larger font
// would fill an atlas each.
constexpr double kMaxFontPixelSize = 512;

// What one font at one size gives. Lengths are in pixels of the drawn size.
struct ZORasterisedFont {
  // One buffer per character that has a visible glyph, in the order asked,
  // white with the coverage as alpha. Each glyph image is as wide as the
  // glyph's advance and as high as the font's ascent plus descent, with the
  // baseline `descent` rows above its bottom; the box holds the drawn
  // pixels and may reach past the image (overhangs and accents). All share
  // the name given and are glyphs (is_glyph, glyph_char in UTF-8).
  std::vector<std::unique_ptr<ZOImageBuffer>> glyphs;
  // Kerning between two characters asked for (the first with a glyph): the
  // pair in UTF-8 and the change of the gap after the first, non-zero only.
  struct Kerning {
    std::string pair;
    int pixels;
  };
  std::vector<Kerning> kerning;
  int ascent = 0, descent = 0;  // above and below the baseline, both >= 0
  int line_height = 0;          // baseline to baseline
  int space_advance = -1;       // the space character's advance; -1 when the font has none
  int em_advance = 0;           // the advance of "m", or the size drawn at when the font has none
  std::string family, style;    // as the file names them; may be empty
};

// Draws the characters (code points; repeats are drawn once) of the font in
// the `size` bytes at `data` at `pixels` pixels per em, `pixels` being in
// 1..kMaxFontPixelSize after multiplying by nothing: the caller scales.
// Characters the font lacks are left out. Buffers get `name` and
// `scaling`. False with *error set (a sentence without the file's name)
// when the bytes are no font FreeType can draw at that size.
bool zoRasteriseFont(const unsigned char* data, size_t size, double pixels, const std::vector<uint32_t>& code_points,
                     const char* name, float scaling, ZORasterisedFont* out, std::string* error);

// The code points of a string of characters (image/utf8.h), repeats kept.
std::vector<uint32_t> zoCodePoints(const std::string& text);
// Printable ASCII and the printable half of Latin-1: U+0020..U+007E and
// U+00A0..U+00FF.
std::vector<uint32_t> zoDefaultFontCharacters();
