// image_draw_bench [NODES]...: draws NODES image nodes (default 10000), each
// under its own rotate and translate node in one layer, moved and turned
// from Lua every frame, and prints milliseconds per frame (see
// bench/support/frame_timer.h). The nodes are distinct: 100 image files of 8
// to 48 pixels a side, loaded by as many zo.LoadImages calls as it takes
// (each call packs its own atlas). Needs an X display.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_images.h"
#include "support/frame_timer.h"

namespace {

constexpr int kFiles = 100;

const char main_lua[] = R"(
local n = tonumber(os.getenv("BENCH_NODES"))
local files = tonumber(os.getenv("BENCH_FILES"))
local names = {}
for i = 1, files do names[i] = "img" .. i end
local layer = zo.Layer()
local moved = {}
local count = 0
while count < n do
    local images = zo.LoadImages(names, "linear", "linear")
    for i = 1, files do
        if count == n then break end
        count = count + 1
        local rotate = images[names[i]]:Rotate(count)
        local translate = rotate:Translate(0, 0)
        layer:Insert(translate)
        moved[count] = {translate = translate, rotate = rotate, phase = count * 0.37}
    end
end
zo.root.child = layer

local t = 0
function zo.Advance(dt)
    t = t + dt
    for i = 1, n do
        local m = moved[i]
        local a = m.phase + t
        m.translate.x = 1.4 * math.sin(a * 0.7)
        m.translate.y = 0.9 * math.cos(a * 1.3)
        m.rotate.angle = a * 90
    end
end
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(argv[i]);
  if (counts.empty()) counts = {"10000"};
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_bench_game(main_lua);
  write_images(dir, "img", kFiles, 8, 48, 11);
  setenv("BENCH_FILES", std::to_string(kFiles).c_str(), 1);

  bool ok = zoBenchFrames("images", counts, dir);
  remove_dir(dir);
  return ok ? 0 : 1;
}
