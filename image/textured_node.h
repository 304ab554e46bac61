// A scene node that draws one textured quad: the base of image nodes (and of
// anything else that shows a texture).
#pragma once

#include <cstdint>

#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOTexturedNode);

// Binds the texture and switches texturing and texture-coordinate arrays on;
// the counterpart of zoDisableTextures.
void zoEnableTexture(unsigned texture);

// Corners are always in the order (left, bottom), (right, bottom),
// (right, top), (left, top), drawn as a triangle fan. Texture coordinates
// are in units of 1/8192 of the texture's width and height (the texture
// matrix scales them back every frame).
class ZOTexturedNode : public ZOSceneNode {
 public:
  // Deletes the vertex buffers; never the texture, which its owner deletes.
  ~ZOTexturedNode() override;
  // Nothing without a texture. The quad is transformed on the CPU and drawn
  // in one batch with the quads of the same texture that follow it.
  void draw() override;
  void set_corners(float left, float bottom, float right, float top, int s0, int t0, int s1, int t1);
  // The texture to draw with, made on first use where the node makes its
  // own (so that a mesh of the node can draw before the node ever has).
  virtual unsigned texture() { return texture_id; }

  unsigned texture_id = 0;
  // Vertex buffers of the corners, for code that draws the quad itself;
  // deleted with the node. Batched drawing needs none.
  unsigned vertbuf = 0;  // the four world corners, 4 x (x, y) floats
  unsigned texbuf = 0;   // the four texture corners, 4 x (s, t) 16-bit
  int16_t tex_coords[8] = {};
  float world_vertices[8] = {};
};
