#include "image/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "image/utf8.h"

namespace {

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
  if (!(pixels >= 1 && pixels <= kMaxFontPixelSize)) {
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
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72) != 0) {
    *error = "it cannot be drawn at " + std::to_string(pixels) + " pixels";
    return false;
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  out->ascent = std::max(0, ceil_pixels(metrics.ascender));
  out->descent = std::max(0, -floor_pixels(metrics.descender));
  out->line_height = std::max(round_pixels(metrics.height), out->ascent + out->descent);
  if (face->family_name) out->family = face->family_name;
  if (face->style_name) out->style = face->style_name;
  const int image_height = out->ascent + out->descent;
  out->em_advance = std::max(1, static_cast<int>(std::lround(pixels)));
  if (const FT_UInt m = FT_Get_Char_Index(face, 'm'))
    if (FT_Load_Glyph(face, m, FT_LOAD_DEFAULT) == 0) out->em_advance = std::max(0, round_pixels(face->glyph->advance.x));

  // Characters in the order asked, each once, with the font's glyph index.
  std::vector<std::pair<uint32_t, FT_UInt>> chars;
  std::unordered_set<uint32_t> seen;
  for (uint32_t c : code_points) {
    if (!seen.insert(c).second) continue;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index != 0) chars.emplace_back(c, index);
  }

  std::vector<std::pair<std::string, FT_UInt>> drawn;  // the characters with a glyph image
  for (const auto& [c, index] : chars) {
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_COLOR) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    const int advance = std::max(0, round_pixels(slot->advance.x));
    if (c == ' ') out->space_advance = advance;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Blank glyphs (spaces) draw nothing: zo.Text advances past them.
    if (!drawable(bitmap)) continue;
    // A glyph that could never fit an atlas is some damaged font's claim.
    if (bitmap.width > 4096 || bitmap.rows > 4096) continue;

    auto glyph = std::make_unique<ZOImageBuffer>(name);
    glyph->scaling = scaling;
    glyph->is_glyph = true;
    zoUtf8Append(&glyph->glyph_char, c);
    glyph->width = advance;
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
    drawn.emplace_back(glyph->glyph_char, index);
    out->glyphs.push_back(std::move(glyph));
  }

  if (FT_HAS_KERNING(face)) {
    // Most pairs have no kerning: asked for in font units, only the others
    // are scaled as FreeType's default mode does it, which also damps
    // kerning below 25 pixels per em, then rounded to whole pixels.
    const FT_Fixed x_scale = face->size->metrics.x_scale;
    const FT_UShort ppem = face->size->metrics.x_ppem;
    for (const auto& [left, left_index] : drawn) {
      for (const auto& [c, right_index] : chars) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, left_index, right_index, FT_KERNING_UNSCALED, &delta) != 0 || delta.x == 0) continue;
        FT_Pos x = FT_MulFix(delta.x, x_scale);
        if (ppem < 25) x = FT_MulDiv(x, ppem, 25);
        const int pixels_x = static_cast<int>(std::floor((x + 32) / 64.0));
        if (pixels_x == 0) continue;
        std::string pair = left;
        zoUtf8Append(&pair, c);
        out->kerning.push_back({std::move(pair), pixels_x});
      }
    }
  }
  return true;
}
