// image_draw_bench [NODES]...: draws NODES image nodes (default 10000), each
// under its own rotate and translate node in one layer, moved and turned
// from Lua every frame, in a hidden window, and prints milliseconds per frame
// (median and 90th percentile over 300 frames) split into traversal (drawing
// the scene graph and submitting GL commands), GL (waiting for the GL to
// finish the frame) and Lua (the advance hook that moves the nodes, plus the
// buffer swap). The nodes are distinct: 100 image files of 8 to 48 pixels a
// side, loaded by as many zo.LoadImages calls as it takes (each call packs
// its own atlas). Needs an X display.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_images.h"
#include "client/client.h"

namespace {

constexpr int kWarmup = 20;
constexpr int kFrames = 300;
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

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class Timer : public ZOClientDriver {
 public:
  bool headless() const override { return true; }
  double now() override { return frame_ / 60.0; }
  void before_render(int) override { t0_ = seconds(); }
  void after_render(int) override {
    t1_ = seconds();
    glFinish();
    t2_ = seconds();
  }
  void after_frame(int frame) override {
    double t3 = seconds();
    ++frame_;
    if (frame > kWarmup) {
      traversal.push_back((t1_ - t0_) * 1000);
      gl.push_back((t2_ - t1_) * 1000);
      lua.push_back((t3 - t2_) * 1000);
      total.push_back((t3 - t0_) * 1000);
    }
    if (frame >= kWarmup + kFrames) zo_quit = true;
  }
  std::vector<double> traversal, gl, lua, total;

 private:
  int frame_ = 0;
  double t0_ = 0, t1_ = 0, t2_ = 0;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(argv[i]);
  if (counts.empty()) counts = {"10000"};
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_temp_dir();
  write_images(dir, "img", kFiles, 8, 48, 11);
  write_text(dir + "/config.lua", "zo.config.short_name = 'kelvanebench'\nzo.config.vsync = false\n");
  write_text(dir + "/main.lua", main_lua);
  setenv("HOME", dir.c_str(), 1);  // the saved state stays in the directory
  setenv("BENCH_FILES", std::to_string(kFiles).c_str(), 1);

  printf("%8s %22s %22s %22s %22s\n", "images", "frame ms (med / p90)", "traversal", "GL", "Lua + swap");
  for (const std::string& n : counts) {
    setenv("BENCH_NODES", n.c_str(), 1);
    Timer timer;
    ZOClientArgs args;
    args.dir = dir;
    if (zoClientRun(args, timer) != 0) return 1;
    auto row = [](const std::vector<double>& v) {
      static char text[64];
      snprintf(text, sizeof text, "%9.2f / %-9.2f", percentile(v, 0.5), percentile(v, 0.9));
      return std::string(text);
    };
    printf("%8s %22s %22s %22s %22s\n", n.c_str(), row(timer.total).c_str(), row(timer.traversal).c_str(),
           row(timer.gl).c_str(), row(timer.lua).c_str());
  }
  remove_dir(dir);
  return 0;
}
