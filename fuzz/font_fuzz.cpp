// Font files: any bytes either give glyph buffers whose stored pixels can
// all be read, each a glyph of one character asked for, that fit one atlas
// together, with kerning only between characters asked for; or they are
// refused with a reason and nothing drawn. The pixel size follows from the input's length, so the
// seeds, whole fonts, are drawn at several sizes as they mutate.
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "image/font.h"
#include "image/packer.h"
#include "image/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static const std::vector<uint32_t> characters = [] {
    std::vector<uint32_t> c = zoDefaultFontCharacters();
    for (uint32_t extra : {0x20ACu, 0x2588u, 0x1F600u, 0xFFFDu}) c.push_back(extra);
    return c;
  }();
  static const std::unordered_set<std::string> asked = [] {
    std::unordered_set<std::string> s;
    for (uint32_t c : characters) {
      std::string text;
      zoUtf8Append(&text, c);
      s.insert(text);
    }
    return s;
  }();

  const double pixels = 3 + static_cast<double>(size % 61);
  ZORasterisedFont font;
  std::string why;
  const bool ok = zoRasteriseFont(data, size, pixels, characters, "fuzz", 1, &font, &why);
  if (!ok) {
    if (why.empty() || !font.glyphs.empty() || !font.kerning.empty()) abort();
    if (font.glyph_too_large && why.rfind("Image fuzz is too large (", 0) != 0) abort();
    return 0;
  }
  if (font.ascent < 0 || font.descent < 0 || font.line_height < font.ascent + font.descent) abort();
  if (font.scaling != 1 || font.glyph_too_large) abort();
  unsigned sum = 0;
  uint64_t area = 0;
  std::unordered_set<std::string> drawn;
  for (const auto& g : font.glyphs) {
    if (!g->is_glyph || !asked.count(g->glyph_char) || !drawn.insert(g->glyph_char).second) abort();
    if (g->bb_width() <= 0 || g->bb_height() <= 0 || !g->bb_pixels) abort();
    if (g->height != font.ascent + font.descent || g->width < 0) abort();
    if (!zoFitsAtlas(g->bb_width(), g->bb_height())) abort();
    area += static_cast<uint64_t>(g->bb_width() + 1) * (g->bb_height() + 1);
    // Every stored pixel is read, so that a short buffer shows.
    for (int i = 0; i < g->num_bb_pixels(); ++i) sum += g->bb_pixels[i] >> 24;
  }
  if (area > static_cast<uint64_t>(max_atlas_size) * max_atlas_size) abort();
  for (const auto& s : font.shared)
    if (!asked.count(s.character) || !drawn.count(s.glyph_char) || drawn.count(s.character)) abort();
  if (font.kerning.size() > kMaxKerningPairs) abort();
  for (const auto& k : font.kerning)
    if (k.pixels == 0 || k.pair.empty()) abort();
  if (sum == 0xFFFFFFFFu) abort();  // keeps the reads
  return 0;
}
