// image_load_bench [FILES]: writes FILES PNG images of mixed sizes (default
// 300, 8 to 512 pixels a side, half with transparent margins) into a
// temporary game directory, then loads them all with one zo.LoadImages call,
// several times, and prints the milliseconds spent finding and decoding the
// files, packing them, and building the atlas pixels and image nodes
// (median over the runs). No window: atlas textures are uploaded at the
// first draw, which this benchmark does not reach.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_images.h"
#include "base/resource.h"
#include "host/lua_host.h"
#include "image/image.h"

namespace {

constexpr int kRuns = 7;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? atoi(argv[1]) : 300;
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_temp_dir();
  const long pixels = write_images(dir, "img", count, 8, 512, 7);
  write_text(dir + "/config.lua", "zo.config.short_name = 'kelvanebench'\n");
  setenv("HOME", dir.c_str(), 1);  // anything the game saves stays in the directory

  std::string script = "local names = {}\nfor i = 1, " + std::to_string(count) +
                       " do names[i] = 'img' .. i end\nlocal r = zo.LoadImages(names)\n";
  zoSetResourcePrefix(dir.c_str());
  zoLuaSetup();
  lua_State* L = zoLuaState();
  std::vector<double> read, pack, atlas, total;
  ZOLoadImagesTimes last;
  for (int run = 0; run < kRuns; ++run) {
    if (luaL_dostring(L, script.c_str()) != 0) {
      fprintf(stderr, "%s\n", lua_tostring(L, -1));
      return 1;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    last = zoLastLoadImagesTimes();
    read.push_back(last.read_ms);
    pack.push_back(last.pack_ms);
    atlas.push_back(last.atlas_ms);
    total.push_back(last.read_ms + last.pack_ms + last.atlas_ms);
  }
  zoLuaTeardown();
  remove_dir(dir);

  printf("%d files, %.1f Mpixels, %d images in %d atlases\n", count, pixels / 1e6, last.images, last.atlases);
  printf("median of %d runs: read %.1f ms, pack %.1f ms, atlas %.1f ms, total %.1f ms\n", kRuns, median(read),
         median(pack), median(atlas), median(total));
  return 0;
}
