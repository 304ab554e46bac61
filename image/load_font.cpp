// zo.LoadFont(path, pixel_size [, characters]) and zo.DefaultFont(pixel_size
// [, characters]): a TrueType or OpenType font drawn into atlases and handed
// to scripts as the font table that zo.Text reads, the same shape as a
// bitmap font from zo.LoadImages.
#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/game_files.h"
#include "base/resource.h"
#include "base/trace.h"
#include "base/util.h"
#include "image/font.h"
#include "image/image.h"
#include "image/image_path.h"
#include "image/text_node.h"
#include "object/binding.h"
#include "render/screen.h"

namespace {

// Where the default font is found, first match wins: Debian's
// fonts-dejavu-core, then the places other distributions use.
const char* const kDefaultFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
    "/usr/local/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

double size_arg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) luaL_error(L, "Expecting a font size in pixels in argument %d", index);
  const double size = lua_tonumber(L, index);
  if (!(size >= 1 && size <= kMaxFontPixelSize))
    luaL_error(L, "Font size must be from 1 to %d pixels, got %f", static_cast<int>(kMaxFontPixelSize), size);
  return size;
}

std::vector<uint32_t> characters_arg(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return zoDefaultFontCharacters();
  if (lua_type(L, index) != LUA_TSTRING) luaL_error(L, "Expecting a string of characters in argument %d", index);
  size_t length;
  const char* text = lua_tolstring(L, index, &length);
  return zoCodePoints(std::string(text, length));
}

// The whole file in memory, or a Lua error naming `shown`.
std::string read_font_file(lua_State* L, const std::string& file, const std::string& shown) {
  ZOResource* resource = zoOpenResource(file.c_str());
  if (!resource) luaL_error(L, "Unable to open font %s", shown.c_str());
  int size = 0;
  char* bytes = zoReadResourceAll(resource, &size);
  zoCloseResource(resource);
  if (!bytes) luaL_error(L, "Unable to read font %s", shown.c_str());
  std::string contents(bytes, size);
  free(bytes);
  return contents;
}

void set_number(lua_State* L, int table, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, table, key);
}

// Draws the font in `bytes` and pushes its font table.
int push_font(lua_State* L, const std::string& bytes, const std::string& shown, double size,
              const std::vector<uint32_t>& characters) {
  // Drawn at the window's resolution when the window is larger than the
  // design screen, so that text stays sharp, as far as the glyphs still
  // fit one atlas; the glyphs' world size is that of `size` design pixels
  // either way. A smaller window draws them reduced, as it does images.
  float scaling = compute_ideal_scaling();
  if (!(scaling >= 1)) scaling = 1;
  if (scaling > 8) scaling = 8;

  ZORasterisedFont font;
  std::string why;
  if (!zoRasteriseFont(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), size, characters, "font",
                       scaling, &font, &why)) {
    if (font.glyph_too_large) luaL_error(L, "%s", why.c_str());
    luaL_error(L, "Unable to load font %s: %s", shown.c_str(), why.c_str());
  }
  scaling = font.scaling;

  // Tallest first, the order the packer settles on anyway: it then seldom
  // has to start again with a larger atlas.
  std::stable_sort(font.glyphs.begin(), font.glyphs.end(),
                   [](const auto& a, const auto& b) { return a->bb_height() > b->bb_height(); });
  lua_newtable(L);
  const int packed = lua_gettop(L);
  zoPackImages(L, packed, &font.glyphs, ZO_FILTER_LINEAR, ZO_FILTER_LINEAR);
  lua_getfield(L, packed, "font");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  const int table = lua_gettop(L);
  // Characters that show the same glyph share its image.
  for (const auto& shared : font.shared) {
    lua_pushlstring(L, shared.character.data(), shared.character.size());
    lua_pushlstring(L, shared.glyph_char.data(), shared.glyph_char.size());
    lua_rawget(L, table);
    lua_rawset(L, table);
  }

  // Lengths in world units per drawn pixel.
  const double pw = zoGetPixelWidth() / scaling, ph = zoGetPixelHeight() / scaling;
  // zo.Text measures spacing in widths and heights of the font's em: here
  // the advance of "m" (whether or not "m" was asked for) by the glyphs'
  // height, given as `em` so that every loaded font has one.
  const double em_width = font.em_advance * pw, em_height = (font.ascent + font.descent) * ph;
  lua_createtable(L, 0, 2);
  set_number(L, lua_gettop(L), "width", em_width);
  set_number(L, lua_gettop(L), "height", em_height);
  lua_setfield(L, table, "em");
  set_number(L, table, "hmove", 0);  // a glyph's width is its whole advance
  if (em_width > 0) {
    if (font.space_advance >= 0) set_number(L, table, "space", font.space_advance * pw / em_width);
    if (!font.kerning.empty()) {
      lua_createtable(L, 0, static_cast<int>(font.kerning.size()));
      for (const auto& k : font.kerning) {
        lua_pushlstring(L, k.pair.data(), k.pair.size());
        lua_pushnumber(L, k.pixels * pw / em_width);
        lua_rawset(L, -3);
      }
      lua_setfield(L, table, "kern");
    }
  }
  if (em_height > 0) set_number(L, table, "vmove", font.line_height * ph / em_height);
  set_number(L, table, "pixel_size", size);
  set_number(L, table, "ascent", font.ascent * ph);
  set_number(L, table, "descent", font.descent * ph);
  // zo.LayOutText itself, so that `font.layout == zo.LayOutText` holds.
  lua_getglobal(L, "zo");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "LayOutText");
  if (!lua_isfunction(L, -1)) lua_pushcfunction(L, zo_LayOutText);
  lua_setfield(L, table, "layout");
  lua_settop(L, table);
  return 1;
}

}  // namespace

int zo_LoadFont(lua_State* L) {
  ZOTraceScope scope("load font");
  zoLuaCheckNArgs(L, 2);
  const char* path = zoLuaExpectString(L, 1, "Expecting a font file name in argument 1");
  const double size = size_arg(L, 2);
  const std::vector<uint32_t> characters = characters_arg(L, 3);
  if (!zoIsNameInsideGame(path)) luaL_error(L, "Font %s is outside the game directory", path);
  const std::string file = zoResourcePath(path, "");
  const std::string bytes = read_font_file(L, file, file);
  return push_font(L, bytes, file, size, characters);
}

const char* zoDefaultFontFile() {
  for (const char* file : kDefaultFontFiles)
    if (zoFileExists(file)) return file;
  return nullptr;
}

int zo_DefaultFont(lua_State* L) {
  ZOTraceScope scope("load font");
  zoLuaCheckNArgs(L, 1);
  const double size = size_arg(L, 1);
  const std::vector<uint32_t> characters = characters_arg(L, 2);
  const char* file = zoDefaultFontFile();
  if (!file)
    luaL_error(L, "No default font: DejaVuSans.ttf was not found in %s or the other usual font directories "
               "(on Debian it comes with the package fonts-dejavu-core)", kDefaultFontFiles[0]);
  const std::string bytes = read_font_file(L, file, file);
  return push_font(L, bytes, file, size, characters);
}

ZO_FUNCTION(LoadFont, zo_LoadFont);
ZO_FUNCTION(DefaultFont, zo_DefaultFont);
