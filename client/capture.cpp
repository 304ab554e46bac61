#include "client/capture.h"

#include <GL/glew.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "base/util.h"
#include "client/window.h"

static bool write_png(const char* path, int width, int height, const std::vector<unsigned char>& rgb) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    zoLog("Unable to write %s", path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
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
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return write_png(path, width, height, rgb);
}
