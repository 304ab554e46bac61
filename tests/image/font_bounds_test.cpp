// Fonts that would cost seconds and gigabytes. The glyph images of one font
// must fit one atlas, which is worked out from their measured boxes before
// any is drawn: a font that cannot is refused, and a window larger than the
// design screen draws it only as sharp as one atlas allows. Characters that
// share a glyph share its image, and the kerning table is read once as
// FreeType reads it pair by pair. The hostile fonts are the default font
// (fonts-dejavu-core) with tables edited at run time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/atlas.h"
#include "image/font.h"
#include "image/image.h"
#include "image/utf8.h"
#include "render/screen.h"
#include "support/script_host.h"

namespace {

// Peak growth allowed where nothing may be drawn, or one atlas's worth:
// 16 MB of glyph pixels and as much for the atlas, with room to spare.
constexpr long kBoundKb = 64 * 1024;

// Empty when the default font is not installed.
std::string default_font_bytes() { return zoDefaultFontFile() ? read_file(zoDefaultFontFile()) : ""; }

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

uint32_t be(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}
std::string u16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string u32(uint32_t v) { return u16(v >> 16) + u16(v & 0xFFFF); }

// The tables of a TrueType file by tag, found through its table directory.
std::map<std::string, std::string> tables_of(const std::string& font) {
  std::map<std::string, std::string> tables;
  for (uint32_t i = 0, n = be(font, 4, 2); i < n; ++i) {
    const size_t record = 12 + 16 * i;
    tables[font.substr(record, 4)] = font.substr(be(font, record + 8, 4), be(font, record + 12, 4));
  }
  return tables;
}

// A TrueType file of these tables, in tag order, each at a multiple of 4.
std::string font_of(const std::map<std::string, std::string>& tables) {
  const uint32_t n = static_cast<uint32_t>(tables.size());
  uint32_t power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  std::string head = u32(0x00010000) + u16(n) + u16(power * 16) + u16(log) + u16(n * 16 - power * 16);
  std::string body;
  size_t offset = 12 + 16 * n;
  for (const auto& [tag, table] : tables) {
    std::string padded = table + std::string((4 - table.size() % 4) % 4, '\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4) sum += be(padded, i, 4);
    head += tag + u32(sum) + u32(static_cast<uint32_t>(offset)) + u32(static_cast<uint32_t>(table.size()));
    body += padded;
    offset += padded.size();
  }
  return head + body;
}

// The font with its units per em (the 'head' table's field at byte 18) set
// to `units`: DejaVu Sans has 2048, so at 16 its glyphs come out 128 times
// larger than their size says.
std::string with_units_per_em(std::string font, uint16_t units) {
  for (uint32_t i = 0, n = be(font, 4, 2); i < n; ++i) {
    const size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "head") != 0) continue;
    const size_t field = be(font, record + 8, 4) + 18;
    font.replace(field, 2, u16(units));
    return font;
  }
  ADD_FAILURE() << "no head table";
  return font;
}

// The font's glyph for a character.
FT_UInt glyph_index(const std::string& font, uint32_t c) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return 0;
  FT_UInt index = 0;
  if (FT_New_Memory_Face(library, bytes_of(font), static_cast<FT_Long>(font.size()), 0, &face) == 0) {
    index = FT_Get_Char_Index(face, c);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return index;
}

// The default font with a character map (Windows Unicode, format 12) that
// maps printable ASCII as the font does and `extra` private-use characters
// from U+E000 on to the glyph of "A".
std::string with_shared_glyphs(const std::string& font, uint32_t extra) {
  std::vector<std::pair<uint32_t, uint32_t>> map;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) map.emplace_back(c, glyph_index(font, c));
  const uint32_t a = glyph_index(font, 'A');
  for (uint32_t i = 0; i < extra; ++i) map.emplace_back(0xE000 + i, a);
  std::string groups;
  for (const auto& [c, glyph] : map) groups += u32(c) + u32(c) + u32(glyph);
  const std::string subtable = u16(12) + u16(0) + u32(static_cast<uint32_t>(16 + groups.size())) + u32(0) +
                               u32(static_cast<uint32_t>(map.size())) + groups;
  auto tables = tables_of(font);
  tables["cmap"] = u16(0) + u16(1) + u16(3) + u16(10) + u32(12) + subtable;
  return font_of(tables);
}

// The font with its `characters` drawn in colour: each in two layers, its
// own glyph in the text colour under the glyph of `over` in red.
std::string with_colour_layers(const std::string& font, const std::string& characters, char over) {
  std::map<uint32_t, uint32_t> bases;  // glyph -> first layer
  std::string layers;
  for (char c : characters) {
    const uint32_t glyph = glyph_index(font, static_cast<unsigned char>(c));
    bases[glyph] = 2 * static_cast<uint32_t>(bases.size());
    layers += u16(glyph) + u16(0xFFFF) + u16(glyph_index(font, static_cast<unsigned char>(over))) + u16(0);
  }
  std::string records;
  for (const auto& [glyph, first] : bases) records += u16(glyph) + u16(first) + u16(2);
  auto tables = tables_of(font);
  tables["COLR"] = u16(0) + u16(static_cast<uint32_t>(bases.size())) + u32(14) +
                   u32(static_cast<uint32_t>(14 + records.size())) + u16(static_cast<uint32_t>(2 * bases.size())) +
                   records + layers;
  // One palette of one colour, as blue, green, red and alpha.
  tables["CPAL"] = u16(0) + u16(1) + u16(1) + u16(1) + u32(14) + u16(0) + std::string("\0\0\xff\xff", 4);
  return font_of(tables);
}

// "WxH" of a too-large message, as numbers.
std::pair<int, int> box_of(const std::string& message) {
  int w = 0, h = 0;
  sscanf(message.c_str() + message.find('(') + 1, "%dx%d", &w, &h);
  return {w, h};
}

std::vector<uint32_t> below(uint32_t end) {
  std::vector<uint32_t> all;
  for (uint32_t c = 0; c < end; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  return all;
}

uint64_t atlas_area(const ZORasterisedFont& font) {
  uint64_t area = 0;
  for (const auto& g : font.glyphs) area += static_cast<uint64_t>(g->bb_width() + 1) * (g->bb_height() + 1);
  return area;
}

TEST(FontBounds, AGlyphLargerThanAnAtlasIsRefusedBeforeAnyIsDrawn) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty()) << "the default font is not installed";
  const std::string edited = with_units_per_em(bytes, 16);
  // Drawn, its glyphs took a gigabyte before the packer found the first too
  // large; the window's scaling makes no difference, as the size asked is
  // already too large.
  for (float scaling : {1.0f, 1.5f}) {
    ZORasterisedFont font;
    std::string why;
    bool drawn = true;
    const long growth = peak_growth_kb([&] {
      drawn = zoRasteriseFont(bytes_of(edited), edited.size(), 16, zoDefaultFontCharacters(), "font", scaling, &font,
                              &why);
      // Carries the answer out of the child.
      if (drawn || !font.glyphs.empty() || !font.glyph_too_large || why.rfind("Image font is too large (", 0) != 0)
        _exit(3);
    });
    EXPECT_GE(growth, 0) << "drawn, or refused otherwise, at scaling " << scaling;
    EXPECT_LT(growth, kBoundKb) << scaling;
    ASSERT_FALSE(zoRasteriseFont(bytes_of(edited), edited.size(), 16, zoDefaultFontCharacters(), "font", scaling,
                                 &font, &why));
    EXPECT_TRUE(font.glyph_too_large);
    EXPECT_EQ(why.rfind("Image font is too large (", 0), 0u) << why;
    const auto [w, h] = box_of(why);
    EXPECT_TRUE(w >= 2048 || h >= 2048) << why;
    EXPECT_TRUE(font.glyphs.empty());
  }
}

TEST(FontBounds, GlyphsThatCannotShareAnAtlasAreRefusedBeforeAnyIsDrawn) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty());
  // Every character of the font at the largest size: about 136 atlases,
  // gigabytes once drawn. The default characters at 300 pixels need at
  // least 1.4 atlases; at 200, 0.64.
  struct Case {
    std::vector<uint32_t> characters;
    double pixels;
    bool drawn;
  };
  const Case cases[] = {
      {below(100000), 512, false},
      {zoDefaultFontCharacters(), 300, false},
      {zoDefaultFontCharacters(), 200, true},
  };
  for (const Case& c : cases) {
    const long growth = peak_growth_kb([&] {
      ZORasterisedFont font;
      std::string why;
      if (zoRasteriseFont(bytes_of(bytes), bytes.size(), c.pixels, c.characters, "font", 1, &font, &why) != c.drawn)
        _exit(3);
    });
    EXPECT_GE(growth, 0) << c.pixels << " pixels, " << c.characters.size() << " characters: "
                         << (c.drawn ? "refused" : "drawn");
    EXPECT_LT(growth, kBoundKb) << c.pixels;
    ZORasterisedFont font;
    std::string why;
    if (c.drawn) {
      ASSERT_TRUE(zoRasteriseFont(bytes_of(bytes), bytes.size(), c.pixels, c.characters, "font", 1, &font, &why));
      EXPECT_EQ(font.glyphs.size(), 189u) << "every character but the two spaces";
      EXPECT_LE(atlas_area(font), 2048u * 2048u);
      continue;
    }
    ASSERT_FALSE(zoRasteriseFont(bytes_of(bytes), bytes.size(), c.pixels, c.characters, "font", 1, &font, &why));
    EXPECT_FALSE(font.glyph_too_large);
    EXPECT_EQ(why.rfind("its ", 0), 0u) << why;
    const std::string tail = " glyphs at " + std::to_string(static_cast<int>(c.pixels)) +
                             " pixels cannot share one 2048x2048 atlas";
    EXPECT_EQ(why.substr(why.size() - std::min(why.size(), tail.size())), tail) << why;
    EXPECT_TRUE(font.glyphs.empty());
  }
}

TEST(FontBounds, ALargerWindowDrawsAsSharpAsOneAtlasAllows) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty());
  struct Case {
    double pixels;
    float scaling;
    float low, high;  // the scaling drawn at
  };
  const Case cases[] = {
      {24, 1.5f, 1.5f, 1.5f},   // fits as asked
      {128, 4, 1.5f, 2.0f},     // 512 pixels need 4.1 atlases: about 250 fit one
      {64, 8, 3.0f, 4.0f},      // the same through the largest scaling
      {200, 2.5f, 1.1f, 1.3f},  // 0.64 atlases at 200 pixels
      {240, 8, 1.0f, 1.05f},    // held to 512 pixels, then to about the size asked
  };
  for (const Case& c : cases) {
    ZORasterisedFont font;
    std::string why;
    ASSERT_TRUE(zoRasteriseFont(bytes_of(bytes), bytes.size(), c.pixels, zoDefaultFontCharacters(), "f", c.scaling,
                                &font, &why))
        << c.pixels << ": " << why;
    EXPECT_GE(font.scaling, c.low) << c.pixels << " at " << c.scaling;
    EXPECT_LE(font.scaling, c.high) << c.pixels << " at " << c.scaling;
    EXPECT_LE(atlas_area(font), 2048u * 2048u) << c.pixels << " at " << c.scaling;
    EXPECT_EQ(font.glyphs.size(), 189u);
    for (const auto& g : font.glyphs) ASSERT_EQ(g->scaling, font.scaling);
    // Drawn at the scaling given: the advance of "m" is 0.974 em.
    EXPECT_NEAR(font.em_advance, 0.974 * c.pixels * font.scaling, 0.01 * c.pixels * font.scaling + 1);
  }
}

// FreeType draws a colour glyph as the union of its layers, which its own
// outline does not bound: the layers are measured.
TEST(FontBounds, ColourGlyphsAreMeasuredByTheirLayers) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty());
  const std::string coloured_i = with_colour_layers(bytes, "i", 'W');
  ZORasterisedFont font;
  std::string why;
  ASSERT_TRUE(zoRasteriseFont(bytes_of(coloured_i), coloured_i.size(), 40, zoCodePoints("iW"), "f", 1, &font, &why))
      << why;
  ASSERT_EQ(font.glyphs.size(), 2u);
  const ZOImageBuffer &i = *font.glyphs[0], &w = *font.glyphs[1];
  EXPECT_EQ(i.bb_width(), w.bb_width());
  EXPECT_GE(i.bb_height(), w.bb_height());
  bool red = false;
  for (int p = 0; p < i.num_bb_pixels(); ++p) red = red || i.bb_pixels[p] == 0xFFFF0000u;
  EXPECT_TRUE(red) << "drawn in colour";
  // Printable ASCII at 280 pixels fits one atlas; with every glyph under a
  // "@" it needs two.
  std::string ascii;
  for (char c = 0x21; c < 0x7F; ++c) ascii += c;
  ASSERT_TRUE(zoRasteriseFont(bytes_of(bytes), bytes.size(), 280, zoCodePoints(ascii), "f", 1, &font, &why)) << why;
  const std::string coloured = with_colour_layers(bytes, ascii, '@');
  EXPECT_FALSE(zoRasteriseFont(bytes_of(coloured), coloured.size(), 280, zoCodePoints(ascii), "f", 1, &font, &why));
  EXPECT_EQ(why, "its 94 glyphs at 280 pixels cannot share one 2048x2048 atlas");
}

// Kerning as FreeType gives it pair by pair, scaled as zoRasteriseFont
// scales it: from every character with a glyph image in `font`.
std::map<std::string, int> kerning_pair_by_pair(const std::string& bytes, double pixels,
                                                const std::vector<uint32_t>& characters,
                                                const ZORasterisedFont& font) {
  std::set<std::string> drawn;
  for (const auto& g : font.glyphs) drawn.insert(g->glyph_char);
  for (const auto& s : font.shared) drawn.insert(s.character);
  std::map<std::string, int> pairs;
  FT_Library library;
  FT_Face face;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Memory_Face(library, bytes_of(bytes), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  EXPECT_EQ(FT_Set_Char_Size(face, 0, std::lround(pixels * 64), 72, 72), 0);
  for (uint32_t l : characters) {
    std::string left;
    zoUtf8Append(&left, l);
    if (!drawn.count(left)) continue;
    for (uint32_t r : characters) {
      FT_Vector delta;
      const FT_UInt right = FT_Get_Char_Index(face, r);
      if (!right || FT_Get_Kerning(face, FT_Get_Char_Index(face, l), right, FT_KERNING_UNSCALED, &delta) != 0 ||
          delta.x == 0)
        continue;
      FT_Pos x = FT_MulFix(delta.x, face->size->metrics.x_scale);
      if (face->size->metrics.x_ppem < 25) x = FT_MulDiv(x, face->size->metrics.x_ppem, 25);
      const int p = static_cast<int>(std::floor((x + 32) / 64.0));
      if (p == 0) continue;
      std::string pair = left;
      zoUtf8Append(&pair, r);
      pairs[pair] = p;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return pairs;
}

// A kerning table: per subtable its length (0: its own), coverage, claimed
// number of pairs (-1: the real one) and pairs (left, right, value).
struct KernSubtable {
  int length, coverage, count;
  std::vector<std::array<int, 3>> pairs;
};
std::string kern_table(const std::vector<KernSubtable>& subtables) {
  std::string table = u16(0) + u16(static_cast<uint32_t>(subtables.size()));
  for (const KernSubtable& s : subtables) {
    std::string pairs;
    for (const auto& [l, r, v] : s.pairs) pairs += u16(l) + u16(r) + u16(static_cast<uint16_t>(v));
    const uint32_t length = s.length ? s.length : static_cast<uint32_t>(14 + pairs.size());
    const uint32_t count = s.count >= 0 ? s.count : static_cast<uint32_t>(s.pairs.size());
    table += u16(0) + u16(length) + u16(s.coverage) + u16(count) + u16(0) + u16(0) + u16(0) + pairs;
  }
  return table;
}

TEST(FontKerning, TheKerningTableIsReadAsFreeTypeReadsItPairByPair) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty());
  auto g = [&](char c) { return static_cast<int>(glyph_index(bytes, static_cast<unsigned char>(c))); };
  const int A = g('A'), V = g('V'), W = g('W'), T = g('T'), o = g('o'), a = g('a'), y = g('y');
  // Unsorted, with a repeated pair (the first counts), horizontal subtables
  // added up, one that overrides the sum so far, and the kinds FreeType
  // passes over: vertical, cross-stream with minimum, format 2, and a
  // count larger than the pairs that follow.
  const std::vector<KernSubtable> edited = {
      {0, 0x0001, -1, {{T, o, -300}, {A, V, -200}, {W, a, -150}, {A, V, 400}, {V, A, -100}}},
      {0, 0x0009, -1, {{T, o, -500}, {y, a, 90}}},
      {0, 0x0000, -1, {{A, W, -700}}},
      {0, 0x0003, -1, {{A, T, -700}}},
      {0, 0x0201, -1, {{A, y, -700}}},
      {0, 0x0001, 500, {{A, V, -60}, {W, o, -80}}},
  };
  // A subtable too short for a pair ends the table: the one after it is
  // not read.
  const std::vector<KernSubtable> cut_short = {
      {0, 0x0001, -1, {{A, V, -200}}},
      {14, 0x0001, 0, {}},
      {0, 0x0001, -1, {{T, o, -300}}},
  };
  auto tables = tables_of(bytes);
  tables["kern"] = kern_table(edited);
  const std::string edited_font = font_of(tables);
  tables["kern"] = kern_table(cut_short);
  const std::string cut_font = font_of(tables);
  const std::vector<uint32_t> characters = below(0x250);
  for (const std::string* font_bytes : {&bytes, &edited_font, &cut_font}) {
    for (double pixels : {12.0, 40.0}) {
      ZORasterisedFont font;
      std::string why;
      ASSERT_TRUE(zoRasteriseFont(bytes_of(*font_bytes), font_bytes->size(), pixels, characters, "f", 1, &font, &why))
          << why;
      std::map<std::string, int> ours;
      for (const auto& k : font.kerning) EXPECT_TRUE(ours.emplace(k.pair, k.pixels).second) << k.pair << " twice";
      const auto expected = kerning_pair_by_pair(*font_bytes, pixels, characters, font);
      EXPECT_EQ(ours, expected) << pixels << " pixels, font " << (font_bytes - &bytes);
      // Enough pairs to compare: DejaVu's own, the edited table's six, and
      // only A-V when the table is cut short.
      if (pixels == 40) {
        EXPECT_EQ(expected.size() > 1000, font_bytes == &bytes);
        EXPECT_EQ(expected.size(), font_bytes == &edited_font ? 6u : font_bytes == &cut_font ? 1u : expected.size());
      }
    }
  }
}

class FontLimits : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    const std::string bytes = default_font_bytes();
    ASSERT_FALSE(bytes.empty()) << "the default font is not installed";
    game_.write("edited.ttf", with_units_per_em(bytes, 16));
    game_.write("shared.ttf", with_shared_glyphs(bytes, 2000));
    setup();
  }

  // What running `code` raised, run in a forked child, and how much the
  // child's peak resident size grew meanwhile (kB).
  std::pair<std::string, long> error_and_growth(const std::string& code) {
    const std::string answer = in_child([&] {
      rusage before, after;
      getrusage(RUSAGE_SELF, &before);
      const std::string message = error(code);
      getrusage(RUSAGE_SELF, &after);
      return std::to_string(after.ru_maxrss - before.ru_maxrss) + " " + message;
    });
    if (answer.empty() || answer[0] == '(') return {answer, -1};
    return {answer.substr(answer.find(' ') + 1), std::stol(answer)};
  }

  // Sets the global `name` to the UTF-8 text of the characters.
  void set_text(const char* name, const std::vector<uint32_t>& characters) {
    std::string text;
    for (uint32_t c : characters) zoUtf8Append(&text, c);
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, name);
  }
};

TEST_F(FontLimits, FontsThatFitNoAtlasAreRefusedBeforeAnyGlyphIsDrawn) {
  set_text("everything", below(100000));
  const std::string file = zoDefaultFontFile();
  struct Case {
    const char* code;
    std::string message;  // its start
  };
  const Case cases[] = {
      {"zo.LoadFont('edited.ttf', 16)", "Image font is too large ("},
      {"zo.DefaultFont(512, everything)",
       "Unable to load font " + file + ": its 5344 glyphs at 512 pixels cannot share one 2048x2048 atlas"},
      {"zo.DefaultFont(300)", "Unable to load font " + file + ": its 189 glyphs at 300 pixels cannot share one "},
  };
  for (const Case& c : cases) {
    const int atlases = zoAtlasCount();
    const auto [message, growth] = error_and_growth(c.code);
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.code;
    EXPECT_GE(growth, 0) << c.code;
    EXPECT_LT(growth, kBoundKb) << c.code;
    EXPECT_EQ(error(c.code).substr(0, c.message.size()), c.message) << c.code;
    EXPECT_EQ(zoAtlasCount(), atlases) << c.code;
  }
}

// A window four times the design screen would draw a 128-pixel font at 512
// pixels into five atlases; it gets the sharpest drawing that fits one
// atlas, at the same world size.
TEST_F(FontLimits, ALargeWindowKeepsAFontToOneAtlas) {
  ASSERT_EQ(error("plain = zo.DefaultFont(128)"), "");
  zoSetScreenSize(3840, 2560);
  const int atlases = zoAtlasCount();
  const auto [message, growth] = error_and_growth("zo.DefaultFont(128)");
  EXPECT_EQ(message, "");
  EXPECT_LT(growth, kBoundKb);
  ASSERT_EQ(error("sharp = zo.DefaultFont(128)"), "");
  // A packer that needs a little more room than the glyphs' area starts a
  // second, small atlas.
  EXPECT_LE(zoAtlasCount() - atlases, 2);
  EXPECT_EQ(eval("math.abs(sharp.M.width / plain.M.width - 1) < 0.02 and "
                 "math.abs(sharp.em.height / plain.em.height - 1) < 0.02"),
            "true");
}

// Every character of the default font at 8 pixels: 5,344 glyphs in one
// atlas, with the font's kerning (the little left of it at 8 pixels).
TEST_F(FontLimits, EveryCharacterOfAFontAtASmallSize) {
  set_text("everything", below(100000));
  const int atlases = zoAtlasCount();
  const auto [message, growth] = error_and_growth("font = zo.DefaultFont(8, everything)");
  EXPECT_EQ(message, "");
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, kBoundKb);
  ASSERT_EQ(error("font = zo.DefaultFont(8, everything)"), "");
  EXPECT_EQ(zoAtlasCount() - atlases, 1);
  EXPECT_EQ(eval("(function() local n = 0 for k, v in pairs(font) do if type(v) == 'userdata' then n = n + 1 end end "
                 "return n end)()"),
            "5344");
  EXPECT_EQ(eval("font.kern ~= nil"), "true");
}

// A character map that sends 2,000 characters to the glyph of "A": one
// image for all of them, and the kerning of "A" for each.
TEST_F(FontLimits, CharactersThatShareAGlyphShareItsImage) {
  ASSERT_EQ(error("font = zo.LoadFont('shared.ttf', 40, 'AV\\238\\128\\128\\238\\159\\143')"), "");
  EXPECT_EQ(eval("rawequal(font['\\238\\128\\128'], font.A) and rawequal(font['\\238\\159\\143'], font.A)"), "true");
  EXPECT_EQ(eval("font.kern['\\238\\128\\128V'] == font.kern.AV and font.kern.AV < 0"), "true");
  set_text("all", below(0xE000 + 2000));
  const int atlases = zoAtlasCount();
  ASSERT_EQ(error("font = zo.LoadFont('shared.ttf', 40, all)"), "");
  EXPECT_EQ(zoAtlasCount() - atlases, 1);
  EXPECT_EQ(eval("(function() local n, images = 0, {} for k, v in pairs(font) do "
                 "if type(v) == 'userdata' then n = n + 1 images[v] = true end end "
                 "local distinct = 0 for _ in pairs(images) do distinct = distinct + 1 end "
                 "return n .. ' ' .. distinct end)()"),
            "2094 94");
}

}  // namespace
