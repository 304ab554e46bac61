// Throw-away directories and files for benchmarks that write a game or its
// data before they run.
#pragma once

#include <string>

// A fresh directory under /tmp; the caller removes it with remove_dir.
std::string make_temp_dir();
void remove_dir(const std::string& path);
// Writes `text` to `path`; exits on failure.
void write_text(const std::string& path, const std::string& text);
// A fresh game directory for a benchmark that runs in a window: config.lua
// (a short name, vsync off) and main.lua holding `main_lua`. HOME points at
// it, so that the saved state stays inside; the caller removes it.
std::string make_bench_game(const std::string& main_lua);
