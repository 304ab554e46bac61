// Fonts from TrueType files: characters of UTF-8 text, FreeType's glyphs,
// the font table that zo.LoadFont hands to zo.Text, the errors of bad
// fonts, names and sizes, and the one-node layout against zo.Text's own.
// The font is the default one (fonts-dejavu-core, which tools/setup.sh
// installs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/font.h"
#include "image/image.h"
#include "image/utf8.h"
#include "object/object.h"
#include "support/script_host.h"

namespace {

// Empty when the default font is not installed.
std::string default_font_bytes() { return zoDefaultFontFile() ? read_file(zoDefaultFontFile()) : ""; }

TEST(Utf8, CharactersAndTheBytesThatStartNone) {
  struct Case {
    std::string bytes;
    int length;
    uint32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, 0x41},
      {"\xc3\xa9", 2, 0xE9},
      {"\xe2\x82\xac", 3, 0x20AC},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      // Not sequences: each first byte is a character of its own.
      {"\xc3", 1, 0xC3},              // cut short at the end
      {"\xe2\x82", 1, 0xE2},          // cut short
      {"\xe9t\xe9", 1, 0xE9},         // Latin-1 text
      {"\xc0\x80", 1, 0xC0},          // overlong
      {"\xe0\x80\x80", 1, 0xE0},      // overlong
      {"\xf0\x80\x80\x80", 1, 0xF0},  // overlong
      {"\xed\xa0\x80", 1, 0xED},      // a surrogate
      {"\xf4\x90\x80\x80", 1, 0xF4},  // past U+10FFFF
      {"\x80", 1, 0x80},              // a lone continuation byte
      {"\xe2\x28\xac", 1, 0xE2},      // a broken continuation
  };
  for (const Case& c : cases) {
    uint32_t code_point = 0;
    EXPECT_EQ(zoUtf8Next(c.bytes.data(), c.bytes.size(), &code_point), c.length) << c.bytes;
    EXPECT_EQ(code_point, c.code_point) << c.bytes;
    if (c.length > 1) {
      std::string again;
      zoUtf8Append(&again, c.code_point);
      EXPECT_EQ(again, c.bytes.substr(0, c.length));
    }
  }
  EXPECT_EQ(zoCodePoints("a\xc3\xa9\xff"), (std::vector<uint32_t>{'a', 0xE9, 0xFF}));
}

TEST(FontRaster, GlyphsAdvancesAndKerning) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty()) << "the default font is not installed";
  ZORasterisedFont font;
  std::string why;
  // 16 pixels for a window twice the design screen: drawn at 32.
  ASSERT_TRUE(zoRasteriseFont(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 16,
                              zoCodePoints("AV \xc3\xa9\xe2\x82\xac" "A\xef\xbf\xbe"), "f", 2, &font, &why))
      << why;
  EXPECT_EQ(font.family, "DejaVu Sans");
  EXPECT_GT(font.ascent, 20);
  EXPECT_GT(font.descent, 4);
  EXPECT_GE(font.line_height, font.ascent + font.descent);
  EXPECT_GT(font.space_advance, 5);
  // The space draws nothing, the repeated A is drawn once and U+FFFE is not
  // in the font: A, V, e-acute and the euro sign.
  ASSERT_EQ(font.glyphs.size(), 4u);
  const char* chars[] = {"A", "V", "\xc3\xa9", "\xe2\x82\xac"};
  for (size_t i = 0; i < 4; ++i) {
    const ZOImageBuffer& g = *font.glyphs[i];
    EXPECT_EQ(g.glyph_char, chars[i]);
    EXPECT_TRUE(g.is_glyph);
    EXPECT_EQ(g.name, "f");
    EXPECT_EQ(g.scaling, 2);
    EXPECT_EQ(g.height, font.ascent + font.descent);
    EXPECT_GT(g.width, 10) << chars[i];
    // Capitals stand on the baseline and reach about three quarters of 32.
    if (i < 2) {
      EXPECT_EQ(g.bb_bottom, font.descent) << chars[i];
      EXPECT_NEAR(g.bb_top - g.bb_bottom + 1, 23, 2) << chars[i];
    }
  }
  // Full coverage somewhere, none in the box's top-left corner.
  const ZOImageBuffer& a = *font.glyphs[0];
  EXPECT_TRUE(zoTransparent(a.bb_pixels[(a.bb_height() - 1) * a.bb_width()]));  // top left, beside the apex
  uint32_t most = 0;
  for (int i = 0; i < a.num_bb_pixels(); ++i) most = std::max(most, a.bb_pixels[i] >> 24);
  EXPECT_EQ(most, 255u);
  // "AV" is the textbook kerning pair: the gap after A shrinks.
  bool av = false;
  for (const auto& k : font.kerning)
    if (k.pair == "AV") av = k.pixels < 0;
  EXPECT_TRUE(av);
}

TEST(FontRaster, RefusesWhatIsNoFontOrSize) {
  const std::string bytes = default_font_bytes();
  ASSERT_FALSE(bytes.empty());
  struct Case {
    std::string bytes;
    double pixels;
    const char* why;
  };
  const Case cases[] = {
      {"", 16, "it is not a TrueType or OpenType font"},
      {std::string(5000, '\x55'), 16, "it is not a TrueType or OpenType font"},
      {bytes.substr(0, 12), 16, "it is not a TrueType or OpenType font"},
      {bytes, 0, "the size is out of range"},
      {bytes, -3, "the size is out of range"},
      {bytes, 1e9, "the size is out of range"},
  };
  for (const Case& c : cases) {
    ZORasterisedFont font;
    std::string why;
    EXPECT_FALSE(zoRasteriseFont(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), c.pixels,
                                 zoDefaultFontCharacters(), "f", 1, &font, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(font.glyphs.empty());
  }
  // A file cut short after its tables' directory: refused or drawn in part,
  // never read past its end (the sanitizer build checks that).
  for (size_t cut : {size_t(200), size_t(4000), bytes.size() / 2}) {
    ZORasterisedFont font;
    std::string why;
    zoRasteriseFont(reinterpret_cast<const unsigned char*>(bytes.data()), cut, 16, zoDefaultFontCharacters(), "f", 1,
                    &font, &why);
  }
}

class Fonts : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    const std::string bytes = default_font_bytes();
    ASSERT_FALSE(bytes.empty()) << "the default font is not installed";
    game_.write("fonts/sans.ttf", bytes);
    game_.write("garbage.ttf", std::string(3000, 'x'));
    game_.write("empty.ttf", "");
    setup();
  }
};

TEST_F(Fonts, FontTableForText) {
  ASSERT_EQ(error("font = zo.LoadFont('fonts/sans.ttf', 16)"), "");
  // Glyph images under their characters, ASCII and Latin-1 by default; the
  // space draws nothing and is left to zo.Text's `space`.
  EXPECT_EQ(eval("font.A.type .. ' ' .. font['\xc3\xa9'].type .. ' ' .. tostring(font[' '])"),
            "zo.Image zo.Image nil");
  EXPECT_EQ(eval("font['\xe2\x82\xac'] == nil and font.layout == zo.LayOutText"), "true");
  // The em is m's advance by the glyphs' height (the font's ascent and
  // descent), whether or not m was drawn; the line distance and the space
  // come out in its units.
  EXPECT_EQ(eval("math.abs(font.em.width - font.m.width) < 1e-6 and math.abs(font.em.height - font.m.height) < 1e-6"),
            "true");
  EXPECT_EQ(eval("math.abs(font.em.height - font.ascent - font.descent) < 1e-6"), "true");
  EXPECT_EQ(eval("zo.LoadFont('fonts/sans.ttf', 16, 'ab').em.width == font.em.width"), "true");
  EXPECT_EQ(eval("font.pixel_size .. ' ' .. font.hmove"), "16 0");
  EXPECT_EQ(eval("font.vmove >= 1 and font.vmove < 1.3 and font.space > 0.2 and font.space < 0.5"), "true");
  EXPECT_EQ(eval("font.kern.AV < 0 and font.kern.ab == nil"), "true");
  // A smaller set of characters; a character asked for twice is drawn once.
  EXPECT_EQ(eval("(function() local n = 0 for k, v in pairs(zo.LoadFont('fonts/sans.ttf', 10, 'ab\xc3\xa9\xe2\x82\xac"
                 "a')) do if type(v) == 'userdata' then n = n + 1 end end return n end)()"),
            "4");
  // The default font is the same font, found without a file of the game's.
  EXPECT_EQ(eval("zo.DefaultFont(16).m.width == font.m.width"), "true");
}

TEST_F(Fonts, Errors) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.LoadFont('fonts/sans.ttf')", "Expecting at least 2 args, got 1."},
      {"zo.LoadFont('nosuch.ttf', 16)", "Unable to open font "},
      {"zo.LoadFont('garbage.ttf', 16)", "garbage.ttf: it is not a TrueType or OpenType font"},
      {"zo.LoadFont('empty.ttf', 16)", "empty.ttf: it is not a TrueType or OpenType font"},
      {"zo.LoadFont('fonts', 16)", "Unable to "},  // a directory
      {"zo.LoadFont('fonts/sans.ttf', 0)", "Font size must be from 1 to 512 pixels, got 0"},
      {"zo.LoadFont('fonts/sans.ttf', -12)", "Font size must be from 1 to 512 pixels, got -12"},
      {"zo.LoadFont('fonts/sans.ttf', 1e6)", "Font size must be from 1 to 512 pixels, got 1000000"},
      {"zo.LoadFont('fonts/sans.ttf', 0/0)", "Font size must be from 1 to 512 pixels, got "},
      {"zo.LoadFont('fonts/sans.ttf', 'big')", "Expecting a font size in pixels in argument 2"},
      {"zo.LoadFont('fonts/sans.ttf', 16, {})", "Expecting a string of characters in argument 3"},
      {"zo.LoadFont({}, 16)", "Expecting a font file name in argument 1"},
      {"zo.LoadFont('../sans.ttf', 16)", "Font ../sans.ttf is outside the game directory"},
      {"zo.LoadFont('fonts/../../x.ttf', 16)", "Font fonts/../../x.ttf is outside the game directory"},
      {"zo.LoadFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 16)",
       "Font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf is outside the game directory"},
      {"zo.DefaultFont()", "Expecting at least 1 args, got 0."},
      {"zo.DefaultFont(-1)", "Font size must be from 1 to 512 pixels, got -1"},
      {"zo.LayOutText('a', {a = zo.Rect(0, 0, 1, 1)})", "The glyph for a is not an image"},
      {"zo.LayOutText('a', {space = 'wide'})", "The font's space must be a number"},
      {"zo.TextNode()", "Don't create a text node directly. Use zo.Text instead."},
  };
  for (const Case& c : cases) {
    const std::string message = error(c.code);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.code << " gave: " << message;
  }
  // A name with dots that is no parent directory stays inside.
  game_.write("fonts/..sans.ttf", default_font_bytes());
  EXPECT_EQ(error("zo.LoadFont('fonts/..sans.ttf', 8, 'a')"), "");
}

// zo.Text's layout (run without the font's `layout`) and zo.LayOutText's
// give the same box for the same text.
TEST_F(Fonts, OneNodeLayoutMatchesTheScript) {
  ASSERT_EQ(error("font = zo.LoadFont('fonts/sans.ttf', 16)\n"
                  "plain = {}\n"
                  "for k, v in pairs(font) do plain[k] = v end\n"
                  "plain.layout = nil\n"
                  "function box(t) local function r(v) return math.floor(v * 1e4 + 0.5) end\n"
                  "  return table.concat({r(t.width), r(t.height), r(t.left), r(t.bottom), r(t.right), r(t.top)}, ' ')\n"
                  "end\n"
                  "function same(a, b) for _, k in ipairs({'width', 'height', 'left', 'bottom', 'right', 'top'}) do\n"
                  "  if math.abs(a[k] - b[k]) > 1e-5 then return box(a) .. ' against ' .. box(b) end end\n"
                  "  return 'same' end\n"),
            "");
  const char* cases[] = {
      "'AVATAR Wave', plain",
      "'line one\\nline two is longer\\n\\nfour', plain, 'right', 'top'",
      "'caf\\195\\169 \\226\\130\\172 na\\195\\175ve', plain, 'centre', 'bottom'",
      "'bad \\233 bytes \\255', plain",
      "'a\\\\+b\\\\-\\\\-c\\\\', plain",
      "'', plain",
      "'fixed mm', setmetatable({fixed = true}, {__index = plain})",
      "'a\\\\\\\\b\\\\\\\\\\\\+c\\\\', plain",
      "'the quick brown fox jumps over the lazy dog', plain, 'left', 'top', font.em.width * 8",
      "'  spaced   out  words here ', plain, 'right', nil, font.em.width * 5",
      "'short\\nand a longer second line\\n x', plain, 'centre', nil, font.em.width * 6",
      "'unbreakablewordlongerthanthelimit and more', plain, nil, nil, font.em.width * 4",
  };
  // The node keeps its box in single precision.
  for (const char* c : cases)
    EXPECT_EQ(eval(std::string("same(zo.Text(") + c + "), zo.LayOutText(" + c + "))"), "same") << c;
  // Both boxes really depend on the text.
  EXPECT_EQ(eval("box(zo.LayOutText('AVATAR Wave', plain)) ~= box(zo.LayOutText('AVATAR', plain))"), "true");
  // The loaded font's own table goes to the one-node layout.
  EXPECT_EQ(eval("zo.Text('Hello', font).type"), "zo.TextNode");
  EXPECT_EQ(eval("zo.Text('Hello', plain).type"), "zo.Translate");
  // A multi-byte character is one glyph and one kerning pair.
  EXPECT_EQ(eval("same(zo.Text('\\195\\169', plain), zo.Text('\\195\\169', font))"), "same");
  EXPECT_EQ(eval("zo.Text('\\195\\169', plain).width == font['\\195\\169'].width"), "true");
}

// Lines break at their last space before the wrap width; a backslash
// after a backslash is drawn. Both layouts, by the same cases.
TEST_F(Fonts, WrapsAtSpacesAndDrawsEscapedBackslashes) {
  ASSERT_EQ(error("font = zo.LoadFont('fonts/sans.ttf', 16)\n"
                  "plain = {}\n"
                  "for k, v in pairs(font) do plain[k] = v end\n"
                  "plain.layout = nil\n"),
            "");
  for (const char* f : {"font", "plain"}) {
    const std::string text = std::string("function T(s, w) return zo.Text(s, ") + f + ", 'left', 'top', w) end";
    ASSERT_EQ(error(text), "") << f;
    // "aaa aaa aaa" in a width just over "aaa aaa": two lines, the first as
    // wide as "aaa aaa" alone; just under it, three.
    ASSERT_EQ(error("w = T('aaa aaa').width t = T('aaa aaa aaa', w + 1e-4)"), "");
    EXPECT_EQ(eval("math.abs(t.width - w) < 1e-5 and math.abs(t.height - T('a\\nb').height) < 1e-5"), "true") << f;
    EXPECT_EQ(eval("math.abs(T('aaa aaa aaa', w - 1e-4).height - T('a\\nb\\nc').height) < 1e-5"), "true") << f;
    // A word wider than the limit keeps a line of its own; no space, no break.
    ASSERT_EQ(error("t = T('wwwwwwww x', T('w').width * 2)"), "");
    EXPECT_EQ(eval("t.width == T('wwwwwwww').width and t.height == T('a\\nb').height"), "true") << f;
    EXPECT_EQ(eval("T('wwwwwwww', 1e-3).height == T('w').height"), "true") << f;
    // "\\\\" draws one backslash, as wide as the font's backslash glyph;
    // "\\+" still draws nothing.
    EXPECT_EQ(eval("math.abs(T('\\\\\\\\').width - font['\\\\'].width) < 1e-5"), "true") << f;
    EXPECT_EQ(eval("T('x\\\\\\\\y').width > T('xy').width and T('\\\\+').width == 0"), "true") << f;
    for (const char* bad : {"0", "-1", "'wide'", "0/0"})
      EXPECT_NE(error(std::string("T('a b', ") + bad + ")").find("The wrap width must be a positive number"),
                std::string::npos)
          << f << " " << bad;
  }
}

// A text node holds the glyph images it draws: they outlive the font table
// as long as the node does, and go with it.
TEST_F(Fonts, TextNodeKeepsItsGlyphsAlive) {
  ASSERT_EQ(error("collectgarbage() collectgarbage()"), "");
  const int before = zoNumLiveObjects();
  ASSERT_EQ(error("text = zo.Text('ab', zo.LoadFont('fonts/sans.ttf', 12, 'abc')) collectgarbage() collectgarbage()"),
            "");
  EXPECT_EQ(zoNumLiveObjects(), before + 3) << "the node and the images of a and b";
  ASSERT_EQ(error("text = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveObjects(), before);
}

}  // namespace
