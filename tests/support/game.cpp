/*
 * Builds a temporary game directory, runs the headless executable on it and turns the captured
 * frame into pixels a test can check. render() does the whole trip: Game writes the Lua files,
 * run_headless() runs the process and read_png() loads the PNG. The image must be read while the
 * Game exists, because the frame lies in its temporary directory.
 */
#include "support/game.h"

#include <png.h>

#include <cstdlib>

#include <gtest/gtest.h>

const std::string kHeadless = KELVANE_HEADLESS_BIN;
const std::string kClient = KELVANE_BIN;

Game::Game(const std::string& main_lua, const std::string& config_extra) {
  dir_.write("game/config.lua", "zo.config.short_name = 'e2e'\n" + config_extra);
  // With an empty main_lua there is no main.lua at all, rather than an empty one.
  if (!main_lua.empty()) dir_.write("game/main.lua", main_lua);
  dir_.write("home/.keep", "");
}

RunOptions Game::options(double timeout) const {
  RunOptions o;
  o.env["HOME"] = dir_.path() + "/home";
  o.timeout_seconds = timeout;
  return o;
}

RunResult Game::run_headless(std::vector<std::string> args) const {
  // The executable goes first and the game directory last, so callers pass options only.
  args.insert(args.begin(), kHeadless);
  args.push_back(path());
  return run_process(args, options());
}

Image read_png(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGBA;
  // The format must be set before this, as the buffer size depends on it.
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    // The size is set only after a full read, so a damaged file still gives a 0 x 0 image.
    image.width = png.width;
    image.height = png.height;
  }
  return image;
}

Image render(const std::string& main_lua, const std::string& config_extra,
             const std::vector<std::string>& extra_args) {
  Game game(main_lua, config_extra);
  std::vector<std::string> args = {"--frames", "2", "--capture", "1:" + game.file("frame.png")};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  RunResult r = game.run_headless(args);
  EXPECT_EQ(r.status, 0) << r.output;
  return read_png(game.file("frame.png"));
}

const Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};

::testing::AssertionResult near(const Image& image, int x, int y, Rgb want, int tolerance) {
  // Image::at() has no bounds check, so this comes first; it also turns an unread 0 x 0 image into
  // a test failure.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height)
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside " << image.width << "x"
                                         << image.height;
  const unsigned char* p = image.at(x, y);
  if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
      std::abs(p[2] - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << int(p[0]) << ", " << int(p[1])
                                       << ", " << int(p[2]) << "), want (" << want.r << ", " << want.g << ", "
                                       << want.b << ")";
}

