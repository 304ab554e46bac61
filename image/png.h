// PNG files in and out of image buffers.
#pragma once

#include "image/image_buffer.h"

// Decodes the PNG file at the resource path `path` into a new buffer called
// `name` (the caller owns it), cropped to the box of pixels whose alpha is
// not 0, or the box the file's "ZOBB" record names. Null on any failure,
// which is logged; the file is closed either way.
ZOImageBuffer* zoReadImage(const char* path, const char* name);

// Stores the buffer's box as an RGBA PNG at `path` (a file path, not a
// resource), with a "ZOBB" text chunk recording the whole size and the box,
// so that zoReadImage restores the buffer exactly. Failures are logged.
void zoWriteImage(const char* path, const ZOImageBuffer* buffer);

// The largest image the reader accepts, per side and in pixels: a damaged
// file cannot make it allocate more than this.
constexpr int kZOMaxImageSide = 16384;
constexpr long kZOMaxImagePixels = 1L << 26;
