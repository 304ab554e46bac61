// Image files for the image benchmarks, written with libpng at start-up.
#pragma once

#include <string>

#include "support/bench_files.h"

// Writes `count` RGBA PNG files name1.png .. nameN.png into `dir`, of sizes
// between min_side and max_side (seeded, so every run writes the same
// files): a colour gradient with noise, and about half of them inside a
// transparent margin. Returns the total number of pixels written.
long write_images(const std::string& dir, const std::string& name, int count, int min_side, int max_side,
                  unsigned seed);
