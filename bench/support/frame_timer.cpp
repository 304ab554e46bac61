/*
 * Times the stages of a frame through the client loop's hooks and prints their medians per run.
 * The hooks depend on their order: before_render and after_render leave timestamps in members, and
 * after_frame turns the differences into samples. zoBenchFrames makes a new timer for each run, so
 * samples of different runs never mix.
 */
#include "support/frame_timer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "render/gl_flavour.h"

namespace {

constexpr int kWarmup = 20;
constexpr int kFrames = 300;

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string median_and_p90(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  char text[64];
  // Both indices round down: 300 samples give sorted elements 149 and 269.
  snprintf(text, sizeof text, "%9.2f / %-9.2f", v[(v.size() - 1) / 2], v[static_cast<size_t>(0.9 * (v.size() - 1))]);
  return text;
}

}  // namespace

void ZOFrameTimer::before_render(int) {
  t0_ = zoBenchSeconds();
  c0_ = thread_seconds();
}

void ZOFrameTimer::after_render(int) {
  t1_ = zoBenchSeconds();
  c1_ = thread_seconds();
  // Blocks until the GL has executed the submitted commands, so t2_ - t1_ is the work left after
  // submission.
  glFinish();
  t2_ = zoBenchSeconds();
}

void ZOFrameTimer::after_frame(int frame) {
  double t3 = zoBenchSeconds();
  ++frame_;
  // Frames count from 1: a warmup of 20 with 300 frames records 21 to 320, and frame 320 also
  // quits.
  if (frame > warmup_) {
    traversal.push_back((t1_ - t0_) * 1000);
    traversal_cpu.push_back((c1_ - c0_) * 1000);
    gl.push_back((t2_ - t1_) * 1000);
    lua.push_back((t3 - t2_) * 1000);
    total.push_back((t3 - t0_) * 1000);
  }
  if (frame >= warmup_ + frames_) zo_quit = true;
}

double zoBenchSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double zoBenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[(v.size() - 1) / 2];
}

bool zoBenchFrames(const char* label, const std::vector<std::string>& counts, const std::string& dir) {
  printf("%8s %22s %22s %22s %22s\n", label, "frame ms (med / p90)", "traversal", "GL", "Lua + swap");
  for (const std::string& n : counts) {
    setenv("BENCH_NODES", n.c_str(), 1);
    ZOFrameTimer timer(kWarmup, kFrames);
    ZOClientArgs args;
    args.dir = dir;
    if (zoClientRun(args, timer) != 0) return false;
    printf("%8s %22s %22s %22s %22s\n", n.c_str(), median_and_p90(timer.total).c_str(),
           median_and_p90(timer.traversal).c_str(), median_and_p90(timer.gl).c_str(),
           median_and_p90(timer.lua).c_str());
  }
  return true;
}
