// One texture shared by the images packed into it.
#pragma once

#include <string>

#include "image/image_buffer.h"
#include "image/packer.h"
#include "render/gl.h"

class ZOAtlas {
 public:
  // Builds the atlas pixels from everything placed in `root`. The texture
  // is made from them at the first draw that needs it, when a GL context is
  // sure to be current; until then the atlas keeps the pixels.
  ZOAtlas(const ZOImagePacker* root, ZOTextureFilter min_filter, ZOTextureFilter mag_filter);
  ZOAtlas(const ZOAtlas&) = delete;
  ZOAtlas& operator=(const ZOAtlas&) = delete;
  // Deletes the texture, if one was made.
  virtual ~ZOAtlas();

  // The texture, uploading the pixels on the first call; 0 without a GL
  // context. Only while drawing.
  unsigned texture();
  // The image nodes that use the atlas count themselves in and out; the
  // last one out deletes the atlas.
  void retain() { ++ref_count; }
  void release();

  unsigned texture_id = 0;  // 0 until uploaded
  int ref_count = 0;
  std::string name;  // "atlas1", "atlas2" ... in order of creation in the process
  int width, height;

 private:
  ZOImageBuffer* pixels;  // until uploaded
  ZOTextureFilter min_filter, mag_filter;
};

// Atlases created so far in this process, and those that still exist.
int zoAtlasCount();
int zoNumLiveAtlases();
