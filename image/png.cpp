#include "image/png.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/resource.h"
#include "base/util.h"
#include "image/image_path.h"

namespace {

// What the libpng callbacks need. libpng reports errors by longjmp, so the
// functions that set a jump point hold no objects with destructors.
struct ReadContext {
  const char* path;
  ZOResource* resource;
  // The chunk stream as libpng reads it, so that a chunk declaring more
  // bytes than the file holds fails before libpng allocates for it.
  unsigned long long file_size;
  unsigned long long position;  // bytes read so far, the signature included
  unsigned long long chunk_left;  // data and CRC bytes of the current chunk still to come
  unsigned char header[8];
  int header_have;
};

// The decoded file, its last row first (the order buffers store rows in),
// four bytes blue, green, red, alpha per pixel.
struct Decoded {
  uint32_t* pixels;  // malloc'd, width * height words
  unsigned width, height;
  bool alpha;  // the file has an alpha channel or a transparency chunk
  char* zobb;  // malloc'd text of the first "ZOBB" chunk, or null
};

}  // namespace

static void zo_png_error_fn(png_structp png, png_const_charp message) {
  auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
  zoLog("libpng error while reading %s: %s", context->path, message);
  png_longjmp(png, 1);
}

static void zo_png_warning_fn(png_structp png, png_const_charp message) {
  auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
  zoLog("libpng warning while reading %s: %s", context->path, message);
}

// Follows chunk headers through the bytes libpng is about to get. libpng
// allocates a text chunk's declared length whole (and zeroes it) before it
// reads the data; a file cannot hold a chunk longer than what is left of it.
static void follow_chunks(png_structp png, ReadContext* c, const unsigned char* data, size_t length) {
  while (length > 0) {
    if (c->chunk_left > 0) {
      size_t skip = c->chunk_left < length ? static_cast<size_t>(c->chunk_left) : length;
      c->chunk_left -= skip;
      c->position += skip;
      data += skip;
      length -= skip;
      continue;
    }
    c->header[c->header_have++] = *data++;
    --length;
    ++c->position;
    if (c->header_have == 8) {
      c->header_have = 0;
      const unsigned char* h = c->header;
      c->chunk_left = (static_cast<unsigned long long>(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3]) + 4;
      if (c->chunk_left > c->file_size - c->position) png_error(png, "Chunk is longer than the rest of the file");
    }
  }
}

// A short read fails the decode at once: letting libpng go on would have it
// decode bytes that were never read.
static void zo_png_read_fn(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
  while (length > 0) {
    int want = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    int got = zoReadResource(context->resource, data, want);
    if (got <= 0) {
      zoLog("Error reading png data");
      png_error(png, "Read Error");
    }
    follow_chunks(png, context, data, got);
    data += got;
    length -= got;
  }
}

// Far more than any text chunk an image needs (the crop record is a few
// dozen bytes).
constexpr png_alloc_size_t kMaxChunkBytes = 4 << 20;

static bool decode(ReadContext* context, Decoded* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, context, zo_png_error_fn, zo_png_warning_fn);
  if (!png) {
    zoLog("libpng error while reading %s: %s", context->path, "cannot create the read structure");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    zoLog("libpng error while reading %s: %s", context->path, "cannot create the info structure");
    return false;
  }
  uint32_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    free(pixels);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, context, zo_png_read_fn);
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kZOMaxImageSide, kZOMaxImageSide);
  // Besides the file's size, a bound on what one chunk may make libpng
  // allocate (image data streams through in pieces, whatever its size).
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  const unsigned width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (static_cast<unsigned long>(width) * height > static_cast<unsigned long>(kZOMaxImagePixels))
    png_error(png, "Image is too large");

  // Whatever the file holds arrives as 8-bit blue, green, red, alpha.
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "Unexpected row size");

  pixels = static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * height * 4));
  rows = static_cast<png_bytep*>(malloc(static_cast<size_t>(height) * sizeof(png_bytep)));
  if (!pixels || !rows) png_error(png, "Out of memory");
  for (unsigned r = 0; r < height; ++r)
    rows[r] = reinterpret_cast<png_bytep>(pixels + static_cast<size_t>(height - 1 - r) * width);
  png_read_image(png, rows);
  png_read_end(png, info);

  out->pixels = pixels;
  out->width = width;
  out->height = height;
  out->alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  out->zobb = nullptr;
  png_textp text;
  int count = 0;
  png_get_text(png, info, &text, &count);
  for (int i = 0; i < count; ++i) {
    if (strcmp(text[i].key, "ZOBB") == 0) {
      out->zobb = strdup(text[i].text ? text[i].text : "");
      break;
    }
  }
  free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// One integer of the record: `tag` and then a decimal number.
static bool parse_field(const char** p, char tag, int* value) {
  if (**p != tag) return false;
  char* end;
  errno = 0;
  long v = strtol(*p + 1, &end, 10);
  if (end == *p + 1 || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  *p = end;
  return true;
}

// "w%dh%dl%db%dr%dt%d": the whole size and the box.
static bool parse_zobb(const char* text, ZOImageBuffer* b) {
  const char* p = text;
  return parse_field(&p, 'w', &b->width) && parse_field(&p, 'h', &b->height) && parse_field(&p, 'l', &b->bb_left) &&
         parse_field(&p, 'b', &b->bb_bottom) && parse_field(&p, 'r', &b->bb_right) && parse_field(&p, 't', &b->bb_top);
}

// Gives the buffer the box whose bottom-left pixel is at (column, row) of
// the decoded pixels, which it takes over: the box's rows are moved down to
// the start in place (each row's new place is never after its old one), so
// no second copy of a large image exists at any time.
static void copy_box(Decoded* d, ZOImageBuffer* b, int column, int row) {
  const size_t w = b->bb_width(), h = b->bb_height();
  for (size_t r = 0; r < h; ++r)
    memmove(d->pixels + r * w, d->pixels + (row + r) * d->width + column, w * sizeof(uint32_t));
  if (w * h < static_cast<size_t>(d->width) * d->height) {
    if (void* smaller = realloc(d->pixels, w * h * sizeof(uint32_t))) d->pixels = static_cast<uint32_t*>(smaller);
  }
  free(b->bb_pixels);
  b->bb_pixels = d->pixels;
  d->pixels = nullptr;
}

// The file's pixels are the box itself: it must hold exactly bb_height rows
// of at least bb_width pixels, and the box must lie inside the whole image.
static bool crop_recorded(Decoded* d, ZOImageBuffer* b, const char* path) {
  if (!parse_zobb(d->zobb, b) || b->width <= 0 || b->height <= 0 || b->bb_left < 0 || b->bb_left > b->bb_right ||
      b->bb_right >= b->width || b->bb_bottom < 0 || b->bb_bottom > b->bb_top || b->bb_top >= b->height ||
      static_cast<unsigned>(b->bb_height()) != d->height || static_cast<unsigned>(b->bb_width()) > d->width) {
    zoLog("%s has a ZOBB record \"%s\" that does not match its %ux%u pixels", path, d->zobb, d->width, d->height);
    return false;
  }
  copy_box(d, b, 0, 0);
  return true;
}

static void crop_visible(Decoded* d, ZOImageBuffer* b) {
  const int width = d->width, height = d->height;
  b->width = width;
  b->height = height;
  int first = 0, last = height - 1;  // file rows, top first
  if (d->alpha) {
    int left = width - 1, right = 0;
    first = height - 1;
    last = 0;
    for (int row = 0; row < height; ++row) {
      const uint32_t* p = d->pixels + static_cast<size_t>(height - 1 - row) * width;
      for (int col = 0; col < width; ++col) {
        if (zoTransparent(p[col])) continue;
        if (col < left) left = col;
        if (col > right) right = col;
        if (row < first) first = row;
        last = row;
      }
    }
    // A wholly transparent image keeps its top-right pixel.
    if (right < left) right = left;
    if (first > last) first = last;
    b->bb_left = left;
    b->bb_right = right;
  } else {
    b->bb_left = 0;
    b->bb_right = width - 1;
  }
  b->bb_top = height - 1 - first;
  b->bb_bottom = height - 1 - last;
  copy_box(d, b, b->bb_left, b->bb_bottom);
}

ZOImageBuffer* zoReadImage(const char* path, const char* name) {
  ZOResource* resource = zoOpenResource(path);
  if (!resource) {
    zoLog("Error: Unable to open %s for reading: %s", path, strerror(errno));
    return nullptr;
  }
  unsigned char signature[8];
  if (zoReadResource(resource, signature, 8) != 8) {
    zoCloseResource(resource);
    zoLog("Unable to read first 8 bytes of %s", path);
    return nullptr;
  }
  if (png_sig_cmp(signature, 0, 8) != 0) {
    zoCloseResource(resource);
    zoLog("%s has an invalid PNG signature", path);
    return nullptr;
  }
  const long long size = zoResourceSize(resource);
  ReadContext context{path, resource, static_cast<unsigned long long>(size < 0 ? 0 : size), 8, 0, {}, 0};
  Decoded decoded{};
  bool ok = decode(&context, &decoded);
  zoCloseResource(resource);
  if (!ok) return nullptr;

  auto* buffer = new ZOImageBuffer(name);
  buffer->scaling = get_img_scaling(path);
  if (decoded.zobb) {
    if (!crop_recorded(&decoded, buffer, path)) {
      delete buffer;
      buffer = nullptr;
    }
  } else {
    crop_visible(&decoded, buffer);
  }
  free(decoded.pixels);
  free(decoded.zobb);
  return buffer;
}

// --- Writing ---------------------------------------------------------------------

static void zo_png_write_error_fn(png_structp png, png_const_charp message) {
  zoLog("libpng error while writing %s: %s", static_cast<const char*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}

static void zo_png_write_warning_fn(png_structp png, png_const_charp message) {
  zoLog("libpng warning while writing %s: %s", static_cast<const char*>(png_get_error_ptr(png)), message);
}

// False when libpng gave up (it logged why).
static bool write_png(FILE* file, const char* path, const ZOImageBuffer* b) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(path), zo_png_write_error_fn,
                              zo_png_write_warning_fn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_bytep* volatile rows = nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    free(rows);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  const int w = b->bb_width(), h = b->bb_height();
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  char record[96];
  snprintf(record, sizeof record, "w%dh%dl%db%dr%dt%d", b->width, b->height, b->bb_left, b->bb_bottom, b->bb_right,
           b->bb_top);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<char*>("ZOBB");
  text.text = record;
  text.text_length = strlen(record);
  png_set_text(png, info, &text, 1);
  png_write_info(png, info);
  png_set_bgr(png);  // the words' bytes are blue, green, red, alpha
  rows = static_cast<png_bytep*>(malloc(static_cast<size_t>(h > 0 ? h : 1) * sizeof(png_bytep)));
  if (!rows) png_error(png, "Out of memory");
  // The file's top row is the buffer's last stored row.
  for (int i = 0; i < h; ++i)
    rows[i] = reinterpret_cast<png_bytep>(b->bb_pixels + static_cast<size_t>(h - 1 - i) * w);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  free(rows);
  png_destroy_write_struct(&png, &info);
  return true;
}

void zoWriteImage(const char* path, const ZOImageBuffer* buffer) {
  FILE* file = fopen(path, "wb");
  if (!file) {
    zoLog("Error: Unable to open %s for writing: %s.", path, strerror(errno));
    return;
  }
  bool written = write_png(file, path, buffer);
  if (fclose(file) != 0 && written) {
    zoLog("Error: Unable to write %s: %s.", path, strerror(errno));
    written = false;
  }
  // No half-written file is left behind to be read later.
  if (!written) remove(path);
}
