// particle_bench [ROUNDS]: one particle system of 10,000 live particles (a
// capacity of 10,000, life 2 s, 6,000 emitted per second, a 32 x 32 image)
// drawn in a hidden window, the scene of the LOVE peer benchmark
// peer-bench/love/particles: born in a 200 x 200 pixel area at the centre,
// flying in every direction at 50..100 pixels a second under a gravity of
// 50 pixels a second squared, shrinking from size 1 to 0.5, fading out and
// spinning; pre-warmed with 150 steps of 1/60 s. Each frame advances the
// system by 1/60 s through its action and draws it.
//
// Prints, per round, the median milliseconds per frame of the advance (the
// actions run by zo.Advance), of the draw submission (the frame's render:
// clearing and drawing the scene, up to the GL calls returning), of the GL
// finishing the frame, and of the whole frame; and the draw submission's
// CPU time on its own thread. Needs an X display.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "action/action.h"
#include "host/lua_host.h"
#include "image/bench_images.h"
#include "support/frame_timer.h"

namespace {

constexpr int kWarmup = 60;
constexpr int kFrames = 300;

const char main_lua[] = R"(
local px = 1 / 320  -- world units per design pixel in the default 960 x 640 window
local images = zo.LoadImages({"spark1"}, "linear", "linear")
local ps = zo.ParticleSystem{img = images.spark1, max_particles = 10000, life = 2,
    emission_rate = 6000, source_position_variance_x = 100 * px, source_position_variance_y = 100 * px,
    angle = 0, angle_variance = 180, speed = 75 * px, speed_variance = 25 * px, gravity_y = -50 * px,
    start_size = 1, end_size = 0.5, end_color_alpha = 0,
    start_spin = 0, start_spin_variance = 180, end_spin = 360, end_spin_variance = 180}
for i = 1, 150 do ps:Advance(1 / 60) end
zo.root.child = ps
zo.Advance = bench_advance
)";

std::vector<double> advance_ms;

// zo.Advance: the actions, timed.
int bench_advance(lua_State* L) {
  float dt = static_cast<float>(luaL_checknumber(L, 1));
  double t0 = zoBenchSeconds();
  zoExecuteActions(dt);
  advance_ms.push_back((zoBenchSeconds() - t0) * 1000);
  return 0;
}

// Hands the advance hook to the script host before the first frame.
class Timer : public ZOFrameTimer {
 public:
  Timer() : ZOFrameTimer(kWarmup, kFrames) {}
  void before_render(int frame) override {
    if (frame == 1) lua_register(zoLuaState(), "bench_advance", bench_advance);
    ZOFrameTimer::before_render(frame);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 1;
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_bench_game(main_lua);
  write_images(dir, "spark", 1, 32, 32, 5);

  int status = 0;
  printf("%6s %12s %12s %14s %12s %12s %12s\n", "round", "advance ms", "draw ms", "advance+draw", "GL ms", "frame ms",
         "draw cpu ms");
  for (int round = 1; round <= rounds && status == 0; ++round) {
    advance_ms.clear();
    Timer timer;
    ZOClientArgs args;
    args.dir = dir;
    status = zoClientRun(args, timer);
    // The advances of the measured frames: the last kFrames.
    std::vector<double> advances(advance_ms.end() - std::min<size_t>(advance_ms.size(), kFrames), advance_ms.end());
    double a = zoBenchMedian(advances), d = zoBenchMedian(timer.traversal);
    printf("%6d %12.3f %12.3f %14.3f %12.3f %12.3f %12.3f\n", round, a, d, a + d, zoBenchMedian(timer.gl),
           zoBenchMedian(timer.total), zoBenchMedian(timer.traversal_cpu));
    fflush(stdout);
  }
  remove_dir(dir);
  return status;
}
