/*
 * Writes 8-bit RGB or RGBA images row by row through libpng, converting each packed pixel word to
 * bytes and optionally adding a text chunk ahead of the image data.
 */
#include "support/png_file.h"

#include <png.h>

#include <cstdio>

bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels, bool alpha,
               const char* zobb) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in a later call ends in this branch
  // and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text text{};
  if (zobb) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("ZOBB");
    text.text = const_cast<char*>(zobb);
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    unsigned char* out = row.data();
    for (int x = 0; x < width; ++x) {
      // The word 0x80FF0000 becomes the bytes FF 00 00 80; without alpha the 80 is left out and
      // three bytes are used per pixel.
      uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      *out++ = p >> 16 & 0xff;
      *out++ = p >> 8 & 0xff;
      *out++ = p & 0xff;
      if (alpha) *out++ = p >> 24;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only now, so a failed close counts as a failed write.
  return fclose(file) == 0;
}
