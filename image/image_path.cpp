/*
 * Picks the image file whose resolution suits the window. The window-to-design ratio is rounded to
 * a level, the level selects an order of suffixes, and the first suffix with an existing file
 * wins. Going the other way, a path's suffix is turned back into its resolution factor.
 */
#include "image/image_path.h"

#include <cstring>

#include "base/resource.h"
#include "base/util.h"
#include "render/screen.h"

float compute_ideal_scaling() {
  int screen_w, screen_h;
  zoGetScreenSize(&screen_w, &screen_h);
  float sw = static_cast<float>(screen_w), sh = static_cast<float>(screen_h);
  float dw, dh;
  zoGetDesignScreenSize(&dw, &dh);
  // The smaller of the two ratios: a 1920x1080 window on an 800x600 design gives 1080 / 600 = 1.8,
  // not 2.4.
  return sw / sh > dw / dh ? sh / dh : sw / dw;
}

// A variant is chosen up to 10 % below its own resolution.
ZOScalingLevel compute_integral_scaling(float s) {
  // A ratio of 2.1 still takes the 2x level, while 2.3 exceeds 2.2 and takes 4x.
  const float slack = 1.1f;
  if (s > 4 * slack) return ZO_SCALING_8X;
  if (s > 2 * slack) return ZO_SCALING_4X;
  if (s > slack) return ZO_SCALING_2X;
  if (s > 0.5f * slack) return ZO_SCALING_1X;
  if (s > 0.25f * slack) return ZO_SCALING_05X;
  return ZO_SCALING_025X;
}

// The chosen level first, then every lower level down to the lowest, then
// every higher level up to the highest.
const char* const* zoScalingSuffixOrder(ZOScalingLevel level) {
  // Indexed by level, so the rows must stay in the order of ZOScalingLevel. The plain name comes
  // before "_1x" in each row and wins when both files exist.
  static const char* const orders[6][8] = {
      {"_025x", "_05x", "", "_1x", "_2x", "_4x", "_8x", nullptr},
      {"_05x", "_025x", "", "_1x", "_2x", "_4x", "_8x", nullptr},
      {"", "_1x", "_05x", "_025x", "_2x", "_4x", "_8x", nullptr},
      {"_2x", "", "_1x", "_05x", "_025x", "_4x", "_8x", nullptr},
      {"_4x", "_2x", "", "_1x", "_05x", "_025x", "_8x", nullptr},
      {"_8x", "_4x", "_2x", "", "_1x", "_05x", "_025x", nullptr},
  };
  return orders[level];
}

std::string find_image_file(const char* name, const char* scaling_suffix) {
  if (strlen(scaling_suffix) >= 10) {
    zoLog("Assertion failed: strlen(scaling_suffix) < 10");
    zoAbort("zoimage");
  }
  for (const char* extension : {".png", ".png_"}) {
    std::string path = zoResourcePath(name, (std::string(scaling_suffix) + extension).c_str());
    if (zoResourceExists(path.c_str())) return path;
  }
  return std::string();
}

std::string image_path(const char* name) {
  for (const char* const* suffix = zoScalingSuffixOrder(compute_integral_scaling(compute_ideal_scaling())); *suffix;
       ++suffix) {
    std::string path = find_image_file(name, *suffix);
    if (!path.empty()) return path;
  }
  // Reached only after each suffix failed with both extensions, so the path returned names a file
  // that was not found either.
  zoLog("WARNING: no suitable images found for %s", name);
  return zoResourcePath(name, ".png");
}

float get_img_scaling(const char* path) {
  // The dot ends the suffix, so the patterns match before ".png" and ".png_" alike.
  static const struct {
    const char* pattern;
    float scaling;
  } patterns[] = {{"_025x.", 0.25f}, {"_05x.", 0.5f}, {"_1x.", 1}, {"_2x.", 2}, {"_4x.", 4}, {"_8x.", 8}};
  for (const auto& p : patterns)
    if (strstr(path, p.pattern)) return p.scaling;
  return 1;
}
