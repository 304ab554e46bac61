// Runs a game through the engine's client loop in a hidden window for a
// fixed number of frames and prints milliseconds per frame (median and 90th
// percentile), split into traversal (drawing the scene graph and submitting
// GL commands), GL (waiting for the GL to finish the frame) and Lua (the
// advance hook, plus the buffer swap). Needs an X display.
#pragma once

#include <string>
#include <vector>

#include "client/client.h"

// A client driver that steps 1/60 s per frame and, after `warmup` frames,
// records each part of `frames` frames in milliseconds; then it quits.
class ZOFrameTimer : public ZOClientDriver {
 public:
  ZOFrameTimer(int warmup, int frames) : warmup_(warmup), frames_(frames) {}
  bool headless() const override { return true; }
  double now() override { return frame_ / 60.0; }
  void before_render(int frame) override;
  void after_render(int frame) override;
  void after_frame(int frame) override;

  std::vector<double> traversal;  // the render: drawing the scene graph, up to the GL calls returning
  std::vector<double> traversal_cpu;  // the same in CPU time of this thread (leaves out waiting for a core)
  std::vector<double> gl;  // glFinish
  std::vector<double> lua;  // the rest of the frame: the advance hook and the buffer swap
  std::vector<double> total;

 private:
  int warmup_, frames_, frame_ = 0;
  double t0_ = 0, t1_ = 0, t2_ = 0, c0_ = 0, c1_ = 0;
};

double zoBenchMedian(std::vector<double> v);
// Seconds on a monotonic clock.
double zoBenchSeconds();

// Runs the game in `dir` once per entry of `counts`, with the environment
// variable BENCH_NODES set to it, and prints one row per run under a header
// whose first column is `label`. Returns false if a run failed.
bool zoBenchFrames(const char* label, const std::vector<std::string>& counts, const std::string& dir);
