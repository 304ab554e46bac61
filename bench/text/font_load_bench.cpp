// font_load_bench [FONT] [ROUNDS]: loading a 16-pixel font with its ASCII
// and Latin-1 glyphs (191 characters), the default font unless FONT is
// given. Prints the median milliseconds of FreeType drawing the glyphs and
// finding the kerning pairs (zoRasteriseFont) and of the whole zo.LoadFont
// (reading the file, drawing, packing the atlas pixels and building the
// font table), each over ROUNDS runs (default 21). Needs no display: the
// atlas textures are made at the first draw, which never comes.
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/resource.h"
#include "host/lua_host.h"
#include "image/font.h"
#include "image/image.h"
#include "support/bench_files.h"
#include "support/frame_timer.h"

int main(int argc, char** argv) {
  const char* font = argc > 1 ? argv[1] : zoDefaultFontFile();
  const int rounds = argc > 2 ? atoi(argv[2]) : 21;
  if (!font) {
    fprintf(stderr, "no default font (fonts-dejavu-core) and none given\n");
    return 1;
  }
  std::ifstream in(font, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::string bytes = contents.str();

  std::vector<double> raster, load;
  size_t glyphs = 0, pairs = 0;
  for (int i = 0; i < rounds; ++i) {
    ZORasterisedFont out;
    std::string why;
    const double t0 = zoBenchSeconds();
    if (!zoRasteriseFont(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 16,
                         zoDefaultFontCharacters(), "font", 1, &out, &why)) {
      fprintf(stderr, "%s: %s\n", font, why.c_str());
      return 1;
    }
    raster.push_back((zoBenchSeconds() - t0) * 1000);
    glyphs = out.glyphs.size();
    pairs = out.kerning.size();
  }

  static std::string dir;  // the resource prefix is kept by reference
  dir = make_temp_dir();
  write_text(dir + "/config.lua", "zo.config.short_name = 'fontloadbench'\n");
  std::ofstream(dir + "/font.ttf", std::ios::binary) << bytes;
  setenv("HOME", dir.c_str(), 1);
  zoSetResourcePrefix(dir.c_str());
  zoLuaSetup();
  lua_State* L = zoLuaState();
  for (int i = 0; i < rounds; ++i) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double t0 = zoBenchSeconds();
    if (luaL_dostring(L, "font = zo.LoadFont('font.ttf', 16)") != 0) {
      fprintf(stderr, "%s\n", lua_tostring(L, -1));
      return 1;
    }
    load.push_back((zoBenchSeconds() - t0) * 1000);
  }
  zoLuaTeardown();
  remove_dir(dir);
  printf("%s at 16 pixels: %zu glyphs, %zu kerning pairs\n", font, glyphs, pairs);
  printf("median of %d: FreeType %.2f ms, zo.LoadFont %.2f ms\n", rounds, zoBenchMedian(raster), zoBenchMedian(load));
  return 0;
}
