// Runs a game through the engine's client loop in a hidden window for a
// fixed number of frames and prints milliseconds per frame (median and 90th
// percentile), split into traversal (drawing the scene graph and submitting
// GL commands), GL (waiting for the GL to finish the frame) and Lua (the
// advance hook, plus the buffer swap). Needs an X display.
#pragma once

#include <string>
#include <vector>

// Runs the game in `dir` once per entry of `counts`, with the environment
// variable BENCH_NODES set to it, and prints one row per run under a header
// whose first column is `label`. Returns false if a run failed.
bool zoBenchFrames(const char* label, const std::vector<std::string>& counts, const std::string& dir);
