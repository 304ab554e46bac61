/*
 * Generates reproducible PNG test images: one seeded generator supplies both the sizes and the
 * pixel noise, so the order of the draws decides what the files contain.
 */
#include "bench_images.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

static void write_png(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
  png_image image{};
  // libpng's simplified API needs the version set and the rest of the structure zeroed before use.
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    fprintf(stderr, "cannot write %s: %s\n", path.c_str(), image.message);
    exit(1);
  }
}

long write_images(const std::string& dir, const std::string& name, int count, int min_side, int max_side,
                  unsigned seed) {
  std::mt19937 random(seed);
  long pixels = 0;
  for (int i = 1; i <= count; ++i) {
    // Mostly small images, some large ones.
    std::uniform_real_distribution<double> unit(0, 1);
    // The power favours small sides: with 8 to 512, a draw of 0.5 gives 0.177 of the range, so 97.
    auto side = [&] { return min_side + static_cast<int>((max_side - min_side) * std::pow(unit(random), 2.5)); };
    const int w = side(), h = side();
    // Odd-numbered images get a margin of an eighth of the shorter side, 2 pixels for 48 by 20; it
    // stays transparent because the buffer starts at zero.
    const int margin = i % 2 ? std::min(w, h) / 8 : 0;
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int y = margin; y < h - margin; ++y)
      for (int x = margin; x < w - margin; ++x) {
        unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        unsigned noise = random() & 15;
        p[0] = static_cast<unsigned char>(x * 255 / w + noise);
        p[1] = static_cast<unsigned char>(y * 255 / h + noise);
        p[2] = static_cast<unsigned char>(i * 37 + noise);
        p[3] = 255;
      }
    write_png(dir + "/" + name + std::to_string(i) + ".png", w, h, rgba);
    pixels += static_cast<long>(w) * h;
  }
  return pixels;
}
