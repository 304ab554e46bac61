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

// The largest pixel size zo.LoadFont draws at. At any size a font's glyphs
// must fit one atlas together (zoRasteriseFont).
constexpr double kMaxFontPixelSize = 512;

// What one font at one size gives. Lengths are in pixels of the drawn size.
struct ZORasterisedFont {
  // One buffer per glyph image, in the order of the first character asked
  // that shows it, white with the coverage as alpha (or the glyph's own
  // colours). Each glyph image is as wide as the glyph's advance and as
  // high as the font's ascent plus descent, with the baseline `descent`
  // rows above its bottom; the box holds the drawn pixels and may reach
  // past the image (overhangs and accents). All share the name given and
  // are glyphs (is_glyph, glyph_char in UTF-8: that first character).
  std::vector<std::unique_ptr<ZOImageBuffer>> glyphs;
  // Further characters asked that show the same glyph image as an earlier
  // one (a no-break space, an ohm sign drawn as omega): each with the
  // glyph_char of the buffer it shares, both in UTF-8.
  struct Shared {
    std::string character, glyph_char;
  };
  std::vector<Shared> shared;
  // Kerning between two characters asked for (the first with a glyph
  // image): the pair in UTF-8 and the change of the gap after the first,
  // non-zero only. At most kMaxKerningPairs.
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
  float scaling = 1;            // drawn at this many pixels per pixel asked; the buffers carry it
  // Set with a refusal whose *error is the image-too-large message
  // (kImageTooLarge) of one glyph that fits no atlas.
  bool glyph_too_large = false;
};

// Kerning pairs kept at most: far more than the legacy kerning table of
// any real font gives for the characters a game asks.
constexpr size_t kMaxKerningPairs = 1 << 16;

// Draws the characters (code points; repeats are drawn once) of the font in
// the `size` bytes at `data` at `pixels` (1..kMaxFontPixelSize) times
// `scaling` (at least 1; the product is held to kMaxFontPixelSize) pixels
// per em. Characters the font lacks are left out. Buffers get `name` and
// the scaling drawn at, out->scaling.
//
// The glyph images must fit one atlas together: each box with the packer's
// gap within max_atlas_size square, and all boxes so together no larger
// than one such atlas. Every glyph is measured before any is drawn; when
// they do not fit, a smaller scaling is tried, down to 1 (text in a window
// larger than the design screen is then less sharp), and when they do not
// fit at `pixels` the font is refused with nothing drawn.
//
// False with *error set (a sentence without the file's name) when the
// bytes are no font FreeType can draw at that size, or the glyphs fit no
// atlas: out->glyph_too_large says whether *error is then the too-large
// message of one glyph, named `name`.
bool zoRasteriseFont(const unsigned char* data, size_t size, double pixels, const std::vector<uint32_t>& code_points,
                     const char* name, float scaling, ZORasterisedFont* out, std::string* error);

// The code points of a string of characters (image/utf8.h), repeats kept.
std::vector<uint32_t> zoCodePoints(const std::string& text);
// Printable ASCII and the printable half of Latin-1: U+0020..U+007E and
// U+00A0..U+00FF.
std::vector<uint32_t> zoDefaultFontCharacters();
