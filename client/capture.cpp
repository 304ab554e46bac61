/*
 * Reads the window's pixels back from the GL and writes them as an 8-bit RGB PNG. zoCaptureFrame
 * fetches RGBA, packs it to RGB and hands it to write_png, which flips the rows. It needs the
 * current GL context and must run after drawing but before the buffer swap.
 */
#include "client/capture.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "base/util.h"
#include "client/window.h"
#include "render/gl.h"

static bool write_png(const char* path, int width, int height, const std::vector<unsigned char>& rgb) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    zoLog("Unable to write %s", path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so this branch also cleans up after a
  // failure in the png calls below.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    zoLog("Unable to write %s", path);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // GL rows run bottom to top; PNG rows top to bottom.
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

bool zoCaptureFrame(const char* path) {
  int width, height;
  zoGetWindowSize(&width, &height);
  // RGBA, the one format every GL reads back in (ES has no RGB read),
  // then the alpha dropped.
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<unsigned char> rgba(pixels * 4), rgb(pixels * 3);
  zoBindFramebuffer(0);
#ifndef KELVANE_GLES
  glReadBuffer(GL_BACK);
#endif
  // RGBA rows are width * 4 bytes, a multiple of 4, so this alignment adds no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Pixel 1, for instance, moves from bytes 4..6 to bytes 3..5.
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
  return write_png(path, width, height, rgb);
}
