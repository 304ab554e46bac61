// Cutting a font image into glyph buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image/glyphs.h"

namespace {

// A font box three rows high whose columns are drawn by `columns`: '#' an
// opaque column (its colour counts the column), '.' a transparent one.
std::unique_ptr<ZOImageBuffer> font(const std::string& columns, float scaling = 1) {
  auto b = std::make_unique<ZOImageBuffer>("font");
  const int w = static_cast<int>(columns.size());
  b->width = w + 4;
  b->height = 10;
  b->bb_left = 2;
  b->bb_right = 2 + w - 1;
  b->bb_bottom = 3;
  b->bb_top = 5;
  b->scaling = scaling;
  b->allocate_pixels(w * 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < w; ++c) b->bb_pixels[r * w + c] = columns[c] == '#' ? 0xff000000u | c : 0x00ffffffu;
  return b;
}

// "char:first-last" per glyph, the font columns each came from (read back
// from the colours), or "char:empty".
std::string cut(const ZOImageBuffer& f, const std::string& chars) {
  std::string text;
  for (const auto& g : zoImageBufferToGlyphs(&f, chars)) {
    EXPECT_TRUE(g->is_glyph);
    EXPECT_EQ(g->name, "font");
    EXPECT_EQ(g->height, 3);
    EXPECT_EQ(g->bb_left, 0);
    EXPECT_EQ(g->bb_bottom, 0);
    EXPECT_EQ(g->bb_right, g->width - 1);
    EXPECT_EQ(g->bb_top, 2);
    text += g->glyph_char + ":";
    if (g->width == 0) {
      text += "empty ";
      continue;
    }
    // The last column is always opaque and names its font column.
    const int last = g->bb_pixels[g->width - 1] & 0xffffff;
    text += std::to_string(last - g->width + 1) + "-" + std::to_string(last) + " ";
  }
  return text;
}

TEST(Glyphs, ColumnsOfEachGlyph) {
  // Glyphs of 5, 4 and 6 columns with gaps of 2: each later glyph takes the
  // last gap column before it.
  auto f = font("#####..####..######");
  EXPECT_EQ(cut(*f, "abc"), "a:0-4 b:6-10 c:12-18 ");
  auto glyphs = zoImageBufferToGlyphs(f.get(), "abc");
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[1]->width, 5);
  EXPECT_EQ(glyphs[1]->bb_pixels[0], 0x00ffffffu);  // the gap column, transparent
  EXPECT_EQ(glyphs[1]->bb_pixels[5 * 2 + 1], 0xff000007u);  // top row, font column 7
}

TEST(Glyphs, StringAndImageOfDifferentLengths) {
  auto f = font("##.#.##");
  struct Case {
    const char* chars;
    const char* want;
  };
  const Case cases[] = {
      {"xyz", "x:0-1 y:2-3 z:4-6 "},
      {"xyzuvw", "x:0-1 y:2-3 z:4-6 "},  // no glyphs left for u, v, w
      {"x", "x:0-1 "},
      {"", ""},
      {"aa", "a:0-1 a:2-3 "},            // one buffer per occurrence
      // A UTF-8 sequence is one character; a byte that starts no valid
      // sequence (Latin-1 e-acute here) is one character of its own.
      {"\xc3\xa9\xe2\x82\xacz", "\xc3\xa9:0-1 \xe2\x82\xac:2-3 z:4-6 "},
      {"\xe9\xc3z", "\xe9:0-1 \xc3:2-3 z:4-6 "},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(*f, c.chars), c.want) << c.chars;
}

TEST(Glyphs, WideGapsBelongToNoGlyph) {
  EXPECT_EQ(cut(*font("#.....##"), "ab"), "a:0-0 b:5-7 ");
}

TEST(Glyphs, OpaqueAndEmptyFonts) {
  EXPECT_EQ(cut(*font("#####"), "abc"), "a:0-4 ");
  // A wholly transparent font is cropped to one transparent pixel.
  EXPECT_EQ(cut(*font("."), "abc"), "a:empty ");
}

TEST(Glyphs, KeepTheFontsScalingAndHeight) {
  auto f = font("#.#", 2);
  auto glyphs = zoImageBufferToGlyphs(f.get(), "ij");
  ASSERT_EQ(glyphs.size(), 2u);
  for (const auto& g : glyphs) {
    EXPECT_EQ(g->scaling, 2);
    EXPECT_EQ(g->height, f->bb_height());
  }
  EXPECT_EQ(glyphs[1]->glyph_char, "j");
}

}  // namespace
