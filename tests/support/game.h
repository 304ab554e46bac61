// A throw-away game directory run by the real executables, and captured
// frames read back for pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

extern const std::string kHeadless;  // path of kelvane-headless
extern const std::string kClient;    // path of kelvane

// A game directory with a config.lua naming the game, and a HOME of its own
// so that nothing is written to the real home directory.
class Game {
 public:
  explicit Game(const std::string& main_lua = "", const std::string& config_extra = "");
  std::string path() const { return dir_.path() + "/game"; }
  std::string file(const std::string& name) const { return dir_.path() + "/" + name; }
  void write(const std::string& name, const std::string& contents) const { dir_.write(name, contents); }
  RunOptions options(double timeout = 60) const;
  // kelvane-headless with `args`, then the game directory.
  RunResult run_headless(std::vector<std::string> args) const;

 private:
  TempDir dir_;
};

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // Window pixel (origin top-left).
  const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Empty (0 x 0) if the file cannot be read.
Image read_png(const std::string& path);

struct Rgb {
  int r, g, b;
};
extern const Rgb black, red, green, blue, white;

// Whether the window pixel (x, y) has the colour `want`, each channel within
// `tolerance`.
::testing::AssertionResult near(const Image& image, int x, int y, Rgb want, int tolerance = 3);

// Runs `main_lua` headless for two frames and returns frame 1.
Image render(const std::string& main_lua, const std::string& config_extra = "",
             const std::vector<std::string>& extra_args = {});
