#include "image/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstddef>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "image/packer.h"
#include "image/utf8.h"

namespace {

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_COLOR;
// No atlas holds glyph boxes, gaps included, of a larger area.
constexpr uint64_t kAtlasArea = static_cast<uint64_t>(max_atlas_size) * max_atlas_size;
// Layers of colour glyphs measured at most, twice what one colour table
// can list: glyphs may share layers, and a font whose glyphs share tens of
// thousands would cost minutes to draw.
constexpr long kMaxColourLayers = 1 << 17;
// Pairs asked of FreeType at most where the font has no kerning table to
// read (formats other than TrueType and OpenType).
constexpr long kMaxKerningQueries = 1 << 22;

// A FreeType library and one face from memory, released together; the
// bytes must outlive it.
class Face {
 public:
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

int floor_pixels(FT_Pos v) { return static_cast<int>(std::floor(v / 64.0)); }
int ceil_pixels(FT_Pos v) { return static_cast<int>(std::ceil(v / 64.0)); }
int round_pixels(FT_Pos v) { return static_cast<int>(std::lround(v / 64.0)); }

// Coverage (0..255) of the bitmap's pixel in row `row` from the top.
uint32_t bitmap_pixel(const FT_Bitmap& bitmap, unsigned row, unsigned col) {
  // A negative pitch means the rows are stored bottom first: the top row is
  // the last in memory.
  const int pitch = bitmap.pitch;
  const unsigned char* top = pitch >= 0 ? bitmap.buffer : bitmap.buffer + static_cast<long>(-pitch) * (bitmap.rows - 1);
  const unsigned char* line = top + static_cast<long>(pitch) * row;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      return (line[col >> 3] & (0x80 >> (col & 7))) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    case FT_PIXEL_MODE_GRAY: {
      const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      const uint32_t a = std::min(255u, line[col] * 255u / levels);
      return (a << 24) | 0x00FFFFFFu;
    }
    case FT_PIXEL_MODE_BGRA: {
      // Premultiplied blue, green, red, alpha: straightened.
      const unsigned char* p = line + col * 4;
      const uint32_t a = p[3];
      if (a == 0) return 0;
      auto straight = [a](unsigned c) { return std::min(255u, c * 255u / a); };
      return (a << 24) | (straight(p[2]) << 16) | (straight(p[1]) << 8) | straight(p[0]);
    }
    default:
      return 0;
  }
}

bool drawable(const FT_Bitmap& bitmap) {
  return bitmap.width > 0 && bitmap.rows > 0 && bitmap.buffer &&
         (bitmap.pixel_mode == FT_PIXEL_MODE_MONO || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
          bitmap.pixel_mode == FT_PIXEL_MODE_BGRA);
}

// One glyph image and the characters asked for that show it, the first of
// which names its buffer.
struct Glyph {
  FT_UInt index;
  std::vector<uint32_t> chars;
  // At the size last measured: the advance (-1 when the glyph does not
  // load), and the size of the bitmap FreeType will draw, 0 x 0 for one
  // that draws nothing.
  int advance = -1;
  unsigned width = 0, rows = 0;
  bool drawn = false;  // has a buffer
};

// What the glyphs at one size need of an atlas.
struct Fit {
  uint64_t area = 0;                 // of the boxes with the packer's gap
  int images = 0;                    // glyphs that draw something
  unsigned largest = 0;              // the longest side of a box
  const Glyph* too_large = nullptr;  // the tallest (the first asked of equal ones) that fits no atlas
  long layers = 0;                   // colour layers measured
  bool fits() const { return !too_large && area <= kAtlasArea; }
  // About how much smaller the glyphs must be drawn to fit: areas grow
  // with the square of the size, and a little is left for rounding.
  double shrink() const {
    double factor = 1;
    if (area > kAtlasArea) factor = std::sqrt(static_cast<double>(kAtlasArea) / area);
    if (largest >= max_atlas_size) factor = std::min(factor, (max_atlas_size - 1.0) / largest);
    return factor * 0.97;
  }
};

// The bitmap box FreeType draws for the glyph just loaded, without drawing
// it: an outline's is set when it loads (FreeType 2.9 on), a bitmap's is
// the bitmap, and a layered colour glyph is drawn as the union of its
// layers, each drawn as an outline. 0 x 0 when it draws nothing.
void drawn_box(FT_Face face, FT_UInt index, unsigned* width, unsigned* rows, long* layers) {
  *width = *rows = 0;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
    if (drawable(slot->bitmap)) *width = slot->bitmap.width, *rows = slot->bitmap.rows;
    return;
  }
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  *width = slot->bitmap.width;
  *rows = slot->bitmap.rows;
  FT_LayerIterator layer_iterator{};
  FT_UInt layer, colour;
  long left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  while ((kLoadFlags & FT_LOAD_COLOR) && *layers <= kMaxColourLayers &&
         FT_Get_Color_Glyph_Layer(face, index, &layer, &colour, &layer_iterator)) {
    ++*layers;
    if (FT_Load_Glyph(face, layer, kLoadFlags & ~FT_LOAD_COLOR) != 0) continue;
    const FT_Bitmap& b = slot->bitmap;
    if (b.width == 0 || b.rows == 0) continue;
    const long l = slot->bitmap_left, t = slot->bitmap_top, r = l + b.width, bt = t - static_cast<long>(b.rows);
    if (!any) left = l, top = t, right = r, bottom = bt;
    left = std::min(left, l), top = std::max(top, t), right = std::max(right, r), bottom = std::min(bottom, bt);
    any = true;
  }
  if (layer_iterator.num_layers > 0) {
    *width = any ? static_cast<unsigned>(std::min<long long>(right - left, UINT_MAX)) : 0;
    *rows = any ? static_cast<unsigned>(std::min<long long>(top - bottom, UINT_MAX)) : 0;
  }
}

// Measures every glyph at the face's size; nothing is drawn.
Fit measure(FT_Face face, std::vector<Glyph>* glyphs) {
  Fit fit;
  for (Glyph& g : *glyphs) {
    g.advance = -1;
    g.width = g.rows = 0;
    if (FT_Load_Glyph(face, g.index, kLoadFlags) != 0) continue;
    g.advance = std::max(0, round_pixels(face->glyph->advance.x));
    drawn_box(face, g.index, &g.width, &g.rows, &fit.layers);
    if (g.width == 0 || g.rows == 0) {
      g.width = g.rows = 0;
      continue;
    }
    ++fit.images;
    fit.area += (g.width + uint64_t{1}) * (g.rows + uint64_t{1});
    fit.largest = std::max({fit.largest, g.width, g.rows});
    if (!zoFitsAtlas(g.width, g.rows) && (!fit.too_large || g.rows > fit.too_large->rows)) fit.too_large = &g;
  }
  return fit;
}

bool set_size(FT_Face face, double pixels, std::string* error) {
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72) == 0) return true;
  *error = "it cannot be drawn at " + std::to_string(pixels) + " pixels";
  return false;
}

uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The kerning of the pairs `wanted` keeps, in font units, keyed by left
// glyph << 32 | right glyph, read from the font's legacy kerning table the
// way FreeType's FT_Get_Kerning reads it for one pair: the horizontal
// format-0 subtables (at most 32, up to the first too short to hold a
// pair), in each the first entry of the pair, added up, or replacing the
// sum so far where the subtable says so. FreeType searches an unsorted
// table entry by entry for every pair asked, so asking it for every pair
// of a few thousand characters would take seconds or, for a damaged font,
// hours; the table is read once here instead. False when the face has no
// such table to read.
template <typename Wanted>
bool read_kerning_table(FT_Face face, size_t file_size, Wanted wanted, std::unordered_map<uint64_t, int>* kerning) {
  FT_ULong length = 0;
  if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0) return false;
  if (length < 4 || length > file_size) return true;  // FreeType reads nothing from either
  std::vector<unsigned char> table(length);
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0 || length != table.size()) return true;
  const unsigned char* const end = table.data() + length;
  const unsigned tables = std::min<unsigned>(be16(table.data() + 2), 32);
  const unsigned char* p = table.data() + 4;
  for (unsigned t = 0; t < tables && end - p >= 6; ++t) {
    const unsigned sub_length = be16(p + 2), coverage = be16(p + 4);
    if (sub_length <= 14) break;
    const unsigned char* next = end - p > static_cast<std::ptrdiff_t>(sub_length) ? p + sub_length : end;
    if ((coverage >> 8) == 0 && (coverage & 3) == 1 && next - p >= 14) {
      const unsigned char* pairs = p + 14;
      const size_t count = std::min<size_t>(be16(p + 6), static_cast<size_t>(next - pairs) / 6);
      std::unordered_set<uint64_t> seen;
      for (size_t i = 0; i < count; ++i) {
        const unsigned char* q = pairs + 6 * i;
        const FT_UInt left = be16(q), right = be16(q + 2);
        if (!wanted(left, right)) continue;
        const uint64_t key = uint64_t{left} << 32 | right;
        if (!seen.insert(key).second) continue;
        const int value = static_cast<int16_t>(be16(q + 4));
        if (coverage & 8)
          (*kerning)[key] = value;
        else
          (*kerning)[key] += value;
      }
    }
    p = next;
  }
  return true;
}

// Kerning from every glyph with an image to every glyph asked, asked of
// FreeType pair by pair (at most kMaxKerningQueries pairs) for a face with
// no kerning table to read.
void ask_kerning(FT_Face face, const std::vector<Glyph>& glyphs, std::unordered_map<uint64_t, int>* units) {
  long queries = 0;
  for (const Glyph& l : glyphs) {
    if (!l.drawn) continue;
    for (const Glyph& r : glyphs) {
      if (++queries > kMaxKerningQueries) return;
      FT_Vector delta;
      if (FT_Get_Kerning(face, l.index, r.index, FT_KERNING_UNSCALED, &delta) == 0 && delta.x != 0)
        (*units)[uint64_t{l.index} << 32 | r.index] = static_cast<int>(delta.x);
    }
  }
}

// Kerning from every glyph with an image to every glyph asked, scaled to
// the face's size and rounded to whole pixels, as pairs of characters.
void find_kerning(FT_Face face, size_t file_size, const std::vector<Glyph>& glyphs,
                  const std::unordered_map<FT_UInt, size_t>& slot_of, ZORasterisedFont* out) {
  auto glyph = [&](FT_UInt index) -> const Glyph* {
    auto it = slot_of.find(index);
    return it == slot_of.end() ? nullptr : &glyphs[it->second];
  };
  auto wanted = [&](FT_UInt left, FT_UInt right) {
    const Glyph* l = glyph(left);
    return l && l->drawn && glyph(right);
  };
  std::unordered_map<uint64_t, int> units;
  if (!read_kerning_table(face, file_size, wanted, &units)) ask_kerning(face, glyphs, &units);
  // In a fixed order, so that the same pairs are kept whenever a damaged
  // font has more than kMaxKerningPairs.
  std::vector<std::pair<uint64_t, int>> pairs(units.begin(), units.end());
  std::sort(pairs.begin(), pairs.end());
  // Scaled as FreeType's default mode does it, which also damps kerning
  // below 25 pixels per em.
  const FT_Fixed x_scale = face->size->metrics.x_scale;
  const FT_UShort ppem = face->size->metrics.x_ppem;
  for (const auto& [key, value] : pairs) {
    if (value == 0) continue;
    FT_Pos x = FT_MulFix(value, x_scale);
    if (ppem < 25) x = FT_MulDiv(x, ppem, 25);
    const int pixels_x = static_cast<int>(std::floor((x + 32) / 64.0));
    if (pixels_x == 0) continue;
    const Glyph* l = glyph(static_cast<FT_UInt>(key >> 32));
    const Glyph* r = glyph(static_cast<FT_UInt>(key & 0xFFFFFFFF));
    for (uint32_t lc : l->chars)
      for (uint32_t rc : r->chars) {
        if (out->kerning.size() >= kMaxKerningPairs) return;
        std::string pair;
        zoUtf8Append(&pair, lc);
        zoUtf8Append(&pair, rc);
        out->kerning.push_back({std::move(pair), pixels_x});
      }
  }
}

std::string number_text(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::vector<uint32_t> zoCodePoints(const std::string& text) {
  std::vector<uint32_t> result;
  for (size_t i = 0; i < text.size();) {
    uint32_t code_point;
    i += zoUtf8Next(text.data() + i, text.size() - i, &code_point);
    result.push_back(code_point);
  }
  return result;
}

std::vector<uint32_t> zoDefaultFontCharacters() {
  std::vector<uint32_t> result;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) result.push_back(c);
  for (uint32_t c = 0xA0; c <= 0xFF; ++c) result.push_back(c);
  return result;
}

bool zoRasteriseFont(const unsigned char* data, size_t size, double pixels, const std::vector<uint32_t>& code_points,
                     const char* name, float scaling, ZORasterisedFont* out, std::string* error) {
  *out = ZORasterisedFont();
  if (!(pixels >= 1 && pixels <= kMaxFontPixelSize) || !(scaling >= 1)) {
    *error = "the size is out of range";
    return false;
  }
  Face f;
  if (FT_Init_FreeType(&f.library) != 0) {
    *error = "the font library could not start";
    return false;
  }
  if (size > static_cast<size_t>(LONG_MAX) ||
      FT_New_Memory_Face(f.library, data, static_cast<FT_Long>(size), 0, &f.face) != 0) {
    *error = "it is not a TrueType or OpenType font";
    return false;
  }
  FT_Face face = f.face;

  // The glyphs of the characters asked, each once, in the order asked.
  std::vector<Glyph> glyphs;
  std::unordered_map<FT_UInt, size_t> slot_of;
  const Glyph* space = nullptr;
  {
    std::unordered_set<uint32_t> seen;
    size_t space_slot = SIZE_MAX;
    for (uint32_t c : code_points) {
      if (!seen.insert(c).second) continue;
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (index == 0) continue;
      const auto [it, fresh] = slot_of.emplace(index, glyphs.size());
      if (fresh) glyphs.push_back({index, {}});
      glyphs[it->second].chars.push_back(c);
      if (c == ' ') space_slot = it->second;
    }
    if (space_slot != SIZE_MAX) space = &glyphs[space_slot];
  }

  // The largest scaling, from the one asked down to 1, at which the glyphs
  // fit one atlas: tried at the scaling asked, then about where they would
  // fit, then at 1.
  double scale = std::min<double>(scaling, kMaxFontPixelSize / pixels);
  for (int attempt = 0;; ++attempt) {
    if (!set_size(face, pixels * scale, error)) return false;
    const Fit fit = measure(face, &glyphs);
    if (fit.layers > kMaxColourLayers) {
      *error = "its colour glyphs have too many layers";
      return false;
    }
    if (fit.fits()) break;
    if (scale <= 1) {
      if (fit.too_large) {
        char text[200];
        snprintf(text, sizeof text, kImageTooLarge, name, static_cast<int>(fit.too_large->width),
                 static_cast<int>(fit.too_large->rows));
        *error = text;
        out->glyph_too_large = true;
      } else {
        *error = "its " + std::to_string(fit.images) + " glyphs at " + number_text(pixels) +
                 " pixels cannot share one " + std::to_string(max_atlas_size) + "x" + std::to_string(max_atlas_size) +
                 " atlas";
      }
      return false;
    }
    scale = attempt == 0 ? std::max(1.0, scale * fit.shrink()) : 1;
  }
  out->scaling = static_cast<float>(scale);
  const double drawn_pixels = pixels * scale;

  const FT_Size_Metrics& metrics = face->size->metrics;
  out->ascent = std::max(0, ceil_pixels(metrics.ascender));
  out->descent = std::max(0, -floor_pixels(metrics.descender));
  out->line_height = std::max(round_pixels(metrics.height), out->ascent + out->descent);
  if (face->family_name) out->family = face->family_name;
  if (face->style_name) out->style = face->style_name;
  const int image_height = out->ascent + out->descent;
  out->em_advance = std::max(1, static_cast<int>(std::lround(drawn_pixels)));
  if (const FT_UInt m = FT_Get_Char_Index(face, 'm'))
    if (FT_Load_Glyph(face, m, FT_LOAD_DEFAULT) == 0)
      out->em_advance = std::max(0, round_pixels(face->glyph->advance.x));
  if (space && space->advance >= 0) out->space_advance = space->advance;

  // Only what was measured is drawn, and only while the atlas bound holds:
  // FreeType draws the boxes it measured, and a glyph that comes out larger
  // is some damaged font's and left out.
  uint64_t area = 0;
  for (Glyph& g : glyphs) {
    if (g.width == 0) continue;
    if (FT_Load_Glyph(face, g.index, kLoadFlags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (!drawable(bitmap)) continue;
    const uint64_t cell = (bitmap.width + uint64_t{1}) * (bitmap.rows + uint64_t{1});
    if (!zoFitsAtlas(bitmap.width, bitmap.rows) || area + cell > kAtlasArea) continue;
    area += cell;

    auto glyph = std::make_unique<ZOImageBuffer>(name);
    glyph->scaling = out->scaling;
    glyph->is_glyph = true;
    zoUtf8Append(&glyph->glyph_char, g.chars.front());
    glyph->width = g.advance;
    glyph->height = image_height;
    // Rows count up from the image's bottom, where the baseline is at row
    // `descent`; the bitmap's top row is bitmap_top - 1 rows above it.
    glyph->bb_left = slot->bitmap_left;
    glyph->bb_right = glyph->bb_left + static_cast<int>(bitmap.width) - 1;
    glyph->bb_top = out->descent + slot->bitmap_top - 1;
    glyph->bb_bottom = glyph->bb_top - static_cast<int>(bitmap.rows) + 1;
    glyph->allocate_pixels(glyph->num_bb_pixels());
    if (!glyph->bb_pixels) continue;
    const int w = glyph->bb_width(), h = glyph->bb_height();
    for (int r = 0; r < h; ++r) {
      // Stored bottom row first; the bitmap's rows run from the top.
      uint32_t* row = glyph->bb_pixels + static_cast<size_t>(r) * w;
      for (int col = 0; col < w; ++col) row[col] = bitmap_pixel(bitmap, h - 1 - r, col);
    }
    g.drawn = true;
    for (size_t i = 1; i < g.chars.size(); ++i) {
      ZORasterisedFont::Shared shared{std::string(), glyph->glyph_char};
      zoUtf8Append(&shared.character, g.chars[i]);
      out->shared.push_back(std::move(shared));
    }
    out->glyphs.push_back(std::move(glyph));
  }

  if (FT_HAS_KERNING(face)) find_kerning(face, size, glyphs, slot_of, out);
  return true;
}
