// mesh_draw_bench [INSTANCES]...: draws INSTANCES (default 100) copies of a
// 1,000-triangle mesh (a sphere of 20 rings of 25 quads, with normals), each
// its own mesh under its own translate and rotate nodes, lit by one light,
// in perspective with the depth test and back faces culled; Lua turns every
// copy each frame. Prints milliseconds per frame (see
// bench/support/frame_timer.h). Needs an X display.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bench_files.h"
#include "support/frame_timer.h"

namespace {

const char main_lua[] = R"(
local n = tonumber(os.getenv("BENCH_NODES"))
local rings, segments = 20, 25
local xyz, indices = {}, {}
for r = 0, rings do
    local lat = -90 + 180 * r / rings
    for s = 0, segments do
        local lon = 360 * s / segments
        xyz[#xyz + 1] = 0.08 * cos(lat) * cos(lon)
        xyz[#xyz + 1] = 0.08 * sin(lat)
        xyz[#xyz + 1] = 0.08 * cos(lat) * sin(lon)
    end
end
for r = 0, rings - 1 do
    for s = 0, segments - 1 do
        local a = r * (segments + 1) + s + 1
        local b, c, d = a + 1, a + segments + 1, a + segments + 2
        for _, i in ipairs({a, c, b, b, c, d}) do indices[#indices + 1] = i end
    end
end
local sphere = zo.Mesh()
sphere:SetXYZs(xyz)
sphere:SetIndices(indices)
sphere:ComputeNormals()
assert(#indices == 3000)

local layer = zo.Layer()
local turning = {}
for i = 1, n do
    local spin = zo.Rotate(sphere:Clone(), 0)
    local col, row = (i - 1) % 10, math.floor((i - 1) / 10) % 10
    layer:Insert(zo.Translate(spin, -1.35 + col * 0.3, -0.9 + row * 0.2))
    turning[i] = spin
end
local scene = zo.Material(zo.DepthTest(zo.CullFace(layer)))
zo.root.child = zo.Perspective(zo.Lighting(zo.Light{child = scene, fixed = true, x = 0.3, y = 0.5, z = 1}))

local t = 0
function zo.Advance(dt)
    t = t + dt
    for i = 1, n do turning[i].angle = t * 90 + i * 7 end
end
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(argv[i]);
  if (counts.empty()) counts = {"100"};
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_bench_game(main_lua);
  bool ok = zoBenchFrames("meshes", counts, dir);
  remove_dir(dir);
  return ok ? 0 : 1;
}
