/*
 * Builds an atlas's pixels at construction and swaps them for a texture once GL is ready. The
 * creation counter never goes down, so names are not reused after a deletion.
 */
#include "image/atlas.h"

static int atlas_counter = 0;
static int live_atlases = 0;

int zoAtlasCount() { return atlas_counter; }
int zoNumLiveAtlases() { return live_atlases; }

// The class declares name before pixels, so it is already built when zoCreateAtlasImage takes it.
ZOAtlas::ZOAtlas(const ZOImagePacker* root, ZOTextureFilter min_filter_, ZOTextureFilter mag_filter_)
    : name("atlas" + std::to_string(++atlas_counter)),
      width(root->width),
      height(root->height),
      pixels(zoCreateAtlasImage(name.c_str(), root)),
      min_filter(min_filter_),
      mag_filter(mag_filter_) {
  ++live_atlases;
}

ZOAtlas::~ZOAtlas() {
  --live_atlases;
  if (texture_id) zoDeleteTexture(texture_id);
  delete pixels;
}

unsigned ZOAtlas::texture() {
  if (!texture_id && pixels && zoGLReady()) {
    texture_id = zoGenTexture();
    zoBindTexture(texture_id);
    zoTextureMinFilter(min_filter);
    zoTextureMagFilter(mag_filter);
    zoTexImage(width, height, pixels->bb_pixels);
    delete pixels;
    pixels = nullptr;
  }
  return texture_id;
}

void ZOAtlas::release() {
  if (--ref_count <= 0) delete this;
}
