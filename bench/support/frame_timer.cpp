#include "support/frame_timer.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "client/client.h"

namespace {

constexpr int kWarmup = 20;
constexpr int kFrames = 300;

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One simulation step of 1/60 s per frame; times each part of the frame.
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

std::string median_and_p90(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  char text[64];
  snprintf(text, sizeof text, "%9.2f / %-9.2f", v[(v.size() - 1) / 2], v[static_cast<size_t>(0.9 * (v.size() - 1))]);
  return text;
}

}  // namespace

bool zoBenchFrames(const char* label, const std::vector<std::string>& counts, const std::string& dir) {
  printf("%8s %22s %22s %22s %22s\n", label, "frame ms (med / p90)", "traversal", "GL", "Lua + swap");
  for (const std::string& n : counts) {
    setenv("BENCH_NODES", n.c_str(), 1);
    Timer timer;
    ZOClientArgs args;
    args.dir = dir;
    if (zoClientRun(args, timer) != 0) return false;
    printf("%8s %22s %22s %22s %22s\n", n.c_str(), median_and_p90(timer.total).c_str(),
           median_and_p90(timer.traversal).c_str(), median_and_p90(timer.gl).c_str(),
           median_and_p90(timer.lua).c_str());
  }
  return true;
}
