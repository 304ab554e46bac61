// One draw from vertex arrays, the sequence every array drawer shares
// (meshes, particle systems, vertex vectors, unbatched sprites): point GL at
// the positions and at whichever colours, normals and texture coordinates
// there are, draw, and switch off again what was switched on for the draw.
//
//   ZOVertexArrays a;
//   a.vertices = xy;                                  // 2 floats a vertex
//   a.textured = true, a.texture = texture, a.tex_type = GL_SHORT, a.tex_coords = st;
//   a.mode = GL_TRIANGLE_FAN, a.count = 4;
//   zoDrawVertexArrays(a);
//
// Vertex arrays themselves are on for the whole frame (the screen enables
// them); this neither enables nor disables them.
#pragma once

#include "render/gl_flavour.h"

struct ZOVertexArrays {
  // Where the pointers below point: byte offsets into this vertex buffer, or
  // client memory when it is 0. The memory must last until the call returns.
  unsigned buffer = 0;
  int stride = 0;  // bytes from one vertex to the next; 0: tightly packed

  int dimensions = 2;
  GLenum vertex_type = GL_FLOAT;
  const void* vertices = nullptr;

  // RGBA colours, when `colors` is set: the colour array replaces the
  // current colour for the draw, which the tint stack's top gives back
  // afterwards.
  bool colors = false;
  GLenum color_type = GL_UNSIGNED_BYTE;
  const void* color_pointer = nullptr;

  bool normals = false;
  GLenum normal_type = GL_BYTE;
  const void* normal_pointer = nullptr;

  // Textured draws bind `texture` and read two texture coordinates a
  // vertex; untextured ones switch texturing off.
  bool textured = false;
  unsigned texture = 0;
  GLenum tex_type = GL_SHORT;
  const void* tex_coords = nullptr;

  GLenum mode = GL_TRIANGLES;
  // Vertices drawn in order, or the number of indices when there are some:
  // 16-bit ones if `indices` is set, else 32-bit ones if `indices32` is.
  int count = 0;
  const unsigned short* indices = nullptr;
  const unsigned* indices32 = nullptr;
};

void zoDrawVertexArrays(const ZOVertexArrays& a);
