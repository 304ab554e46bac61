// scene_bench [NODES]...: draws NODES rectangles, each under its own translate
// and rotate node in one layer, moved from Lua every frame, in a hidden
// window, and prints milliseconds per frame (median and 90th percentile over
// 300 frames) split into traversal (drawing the scene graph and submitting GL
// commands), GL (waiting for the GL to finish the frame) and Lua (the advance
// hook that moves the nodes, plus the buffer swap). Needs an X display.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"

namespace {

constexpr int kWarmup = 20;
constexpr int kFrames = 300;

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
  if (counts.empty()) counts = {"1000", "10000"};
  printf("%8s %22s %22s %22s %22s\n", "nodes", "frame ms (med / p90)", "traversal", "GL", "Lua + swap");
  for (const std::string& n : counts) {
    setenv("BENCH_NODES", n.c_str(), 1);
    Timer timer;
    ZOClientArgs args;
    args.dir = KELVANE_BENCH_GAME;
    if (zoClientRun(args, timer) != 0) return 1;
    auto row = [](const std::vector<double>& v) {
      static char text[64];
      snprintf(text, sizeof text, "%9.2f / %-9.2f", percentile(v, 0.5), percentile(v, 0.9));
      return std::string(text);
    };
    printf("%8s %22s %22s %22s %22s\n", n.c_str(), row(timer.total).c_str(), row(timer.traversal).c_str(),
           row(timer.gl).c_str(), row(timer.lua).c_str());
  }
  return 0;
}
