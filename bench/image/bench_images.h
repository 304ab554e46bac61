// Image files for the image benchmarks, written with libpng at start-up.
#pragma once

#include <string>

// A fresh directory under /tmp; the caller removes it with remove_dir.
std::string make_temp_dir();
void remove_dir(const std::string& path);
void write_text(const std::string& path, const std::string& text);

// Writes `count` RGBA PNG files name1.png .. nameN.png into `dir`, of sizes
// between min_side and max_side (seeded, so every run writes the same
// files): a colour gradient with noise, and about half of them inside a
// transparent margin. Returns the total number of pixels written.
long write_images(const std::string& dir, const std::string& name, int count, int min_side, int max_side,
                  unsigned seed);
