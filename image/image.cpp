/*
 * Turns a packed buffer's place in an atlas into a quad with world-unit corners and texture
 * coordinates. The constructor takes a reference on the atlas that the destructor gives back.
 * Drawing fetches the atlas texture first, then leaves the quad to the base class.
 */
#include "image/image.h"

#include "base/util.h"
#include "object/binding.h"
#include "render/screen.h"

ZO_TYPE(ZOImage, "zo.Image", "zo.TexturedNode");

ZOImage::ZOImage(ZOAtlas* atlas_, int atlas_width, int atlas_height, const ZOImagePacker* node) {
  const ZOImageBuffer* b = node->occupant;
  if (!b) {
    zoAbort("zoimage", "Packer occupant is NULL");
  }
  const float pw = zoGetPixelWidth() / b->scaling, ph = zoGetPixelHeight() / b->scaling;
  atlas = atlas_;
  atlas->retain();
  texture_id = atlas->texture_id;

  // Texture coordinates run from 0 to 8192 across the atlas, so its sides must divide 8192 for
  // exact results. In an atlas 1024 wide, a box 100 wide at left 10 spans 80 to 880.
  const int sx = 8192 / atlas_width, sy = 8192 / atlas_height;
  const int s0 = node->left * sx, t0 = node->bottom * sy;
  const int s1 = s0 + b->bb_width() * sx, t1 = t0 + b->bb_height() * sy;

  width = b->width * pw;
  height = b->height * ph;
  const float left = b->bb_left * pw - width / 2, bottom = b->bb_bottom * ph - height / 2;
  set_corners(left, bottom, left + b->bb_width() * pw, bottom + b->bb_height() * ph, s0, t0, s1, t1);
}

ZOImage::~ZOImage() {
  if (atlas) atlas->release();
}

// Only zo.LoadImages makes working image nodes. A script that tries gets a
// Lua error, which stops the game like any other unless the script catches it.
void ZOImage::init(lua_State* L) { luaL_error(L, "Don't create an image directly. Use zo.LoadImages instead."); }

unsigned ZOImage::texture() { return texture_id = atlas ? atlas->texture() : 0; }

void ZOImage::draw() {
  texture();
  ZOTexturedNode::draw();
}

ZO_READONLY_FIELD(ZOImage, width);
ZO_READONLY_FIELD(ZOImage, height);
