// Writes PNG files for tests with libpng directly, independently of the
// engine's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `pixels` are 0xAARRGGBB words, the top row first. Without `alpha` the file
// is RGB and the alpha bytes are dropped; a non-null `zobb` adds a tEXt chunk
// with the key "ZOBB" and that text. False if the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
               bool alpha = true, const char* zobb = nullptr);
