// Vertex vectors: tables of float rows that scripts fill and a draw-vector
// node draws straight from memory, one vertex per row.
//
//   local v = zo.Vector({{0, 0, 1, 0, 0, 1}, {1, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 1}})
//   zo.root.child = zo.DrawVector(v, "triangles", 2, 3)  -- x, y; colour from column 3
//
// Column numbers that scripts give are one-based; a draw-vector node holds
// its offsets zero-based (-1: none) once constructed.
#pragma once

#include <lua.hpp>

#include "image/image.h"
#include "render/gl.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOVector);
ZO_DECLARE_TYPE(ZODrawVector);

// Made only by zo.Vector; its size never changes.
class ZOVector : public ZOObject {
 public:
  ~ZOVector() override;
  // Only zo.Vector makes vectors: constructing "zo.VectorImpl" is a Lua error.
  void init(lua_State* L) override;
  float* row(int i) { return data + static_cast<long>(i) * stride; }

  int stride = 0;         // floats per row
  int size = 0;           // rows
  float* data = nullptr;  // size x stride floats, row after row; owned
};

class ZODrawVector : public ZOSceneNode {
 public:
  ZODrawVector();
  // Converts the offsets to zero-based and checks the fields.
  void init(lua_State* L) override;
  // Draws nothing, and reads nothing, when the fields no longer fit the
  // vector (a script may change them after construction).
  void draw() override;

  ZOVector* vector = nullptr;  // held through the node's environment table
  ZODrawMode mode = ZO_DRAW_TRIANGLES;
  int dimensions = 2;
  int color_offset = 0;    // zero-based after init; -1: no colours
  int texture_offset = 0;  // zero-based after init; -1: no texture
  ZOTexturedNode* image = nullptr;  // any textured node: an image, a render target
};

// The texture a textured node draws with: an image's atlas texture is made
// at its first use. 0 when there is none yet (no GL context) or the node
// has been finalised.
unsigned zoNodeTexture(ZOTexturedNode* node);

int zo_Vector(lua_State* L);
int zo_GenerateVectorColumn(lua_State* L);
int zo_FillVectorColumnsWithImageQuads(lua_State* L);
