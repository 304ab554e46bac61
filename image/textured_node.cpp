/*
 * Keeps a quad's four corners and their texture coordinates in two flat arrays and draws them as
 * part of a textured batch. set_corners spreads the edges into those arrays, draw passes them on
 * if there is a texture, and the script fields read the edges back from the same arrays. The
 * optional vertex buffers mirror the corners, so they are dropped when the corners change and when
 * the node dies.
 */
#include "image/textured_node.h"

#include "object/binding.h"
#include "render/gl.h"

ZO_TYPE(ZOTexturedNode, "zo.TexturedNode", "zo.SceneNode");

void zoEnableTexture(unsigned texture) {
  zoBindTexture(texture);
  zoEnableTexturing();
  zoEnableTextureCoordArrays();
}

ZOTexturedNode::~ZOTexturedNode() {
  if (vertbuf) zoDeleteVertBuffer(vertbuf);
  if (texbuf) zoDeleteVertBuffer(texbuf);
}

void ZOTexturedNode::set_corners(float left, float bottom, float right, float top, int s0, int t0, int s1, int t1) {
  const float world[8] = {left, bottom, right, bottom, right, top, left, top};
  const int tex[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
  for (int i = 0; i < 8; ++i) {
    world_vertices[i] = world[i];
    // The full texture is 8192 units, which fits 16 bits; values beyond 32767 would not survive
    // this cast.
    tex_coords[i] = static_cast<int16_t>(tex[i]);
  }
  // Buffers filled with older corners are filled again at the next draw.
  if (vertbuf) zoDeleteVertBuffer(vertbuf);
  if (texbuf) zoDeleteVertBuffer(texbuf);
  // Zero means no buffer, so the destructor does not delete these again.
  vertbuf = texbuf = 0;
}

// Joins the batch of quads drawn from the same texture (render/gl.h).
void ZOTexturedNode::draw() {
  if (texture_id) zoDrawTexturedQuad(texture_id, world_vertices, tex_coords);
}

// Corners are stored as x, y pairs: index 2 is the x of (right, bottom), index 5 the y of (right,
// top).
static float get_left(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->world_vertices[0]; }
static float get_bottom(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->world_vertices[1]; }
static float get_right(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->world_vertices[2]; }
static float get_top(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->world_vertices[5]; }
static float get_tex_left(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->tex_coords[0]; }
static float get_tex_bottom(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->tex_coords[1]; }
static float get_tex_right(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->tex_coords[2]; }
static float get_tex_top(ZOObject* o) { return static_cast<ZOTexturedNode*>(o)->tex_coords[5]; }

ZO_ACCESSOR_FIELD(ZOTexturedNode, left, float, get_left, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, bottom, float, get_bottom, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, right, float, get_right, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, top, float, get_top, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, tex_left, float, get_tex_left, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, tex_bottom, float, get_tex_bottom, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, tex_right, float, get_tex_right, nullptr);
ZO_ACCESSOR_FIELD(ZOTexturedNode, tex_top, float, get_tex_top, nullptr);
