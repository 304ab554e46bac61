// scene_bench [NODES]...: draws NODES rectangles (default 1000 and 10000),
// each under its own translate and rotate node in one layer, moved from Lua
// every frame (bench/scene/game), and prints milliseconds per frame; see
// bench/support/frame_timer.h. Needs an X display.
#include <string>
#include <vector>

#include "support/frame_timer.h"

int main(int argc, char** argv) {
  std::vector<std::string> counts(argv + 1, argv + argc);
  if (counts.empty()) counts = {"1000", "10000"};
  return zoBenchFrames("nodes", counts, KELVANE_BENCH_GAME) ? 0 : 1;
}
