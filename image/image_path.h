// Which file variant of an image suits the screen. Images come in
// resolution variants named by a suffix before the extension: hero.png (or
// hero_1x.png) for the design screen, hero_2x.png for twice its resolution,
// and so on from hero_025x.png to hero_8x.png; a ".png_" extension is
// accepted in place of ".png".
#pragma once

#include <string>

// The six scaling levels, lowest first.
enum ZOScalingLevel {
  ZO_SCALING_025X,
  ZO_SCALING_05X,
  ZO_SCALING_1X,
  ZO_SCALING_2X,
  ZO_SCALING_4X,
  ZO_SCALING_8X,
};

// The resource path of the variant of `name` that suits the window; when
// none exists, logs a warning and returns name + ".png".
std::string image_path(const char* name);
// The resolution factor that a path's suffix denotes (1 without one).
float get_img_scaling(const char* path);
// How much larger the window is than the design screen, by the side that
// limits the fit.
float compute_ideal_scaling();
ZOScalingLevel compute_integral_scaling(float ratio);
// The resource path of name + suffix + ".png", else of name + suffix +
// ".png_", whichever exists first; empty when neither does.
std::string find_image_file(const char* name, const char* scaling_suffix);
// The suffixes in the order image_path tries them when `level` is chosen,
// ended by a null.
const char* const* zoScalingSuffixOrder(ZOScalingLevel level);
