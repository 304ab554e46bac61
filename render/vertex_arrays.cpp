/*
 * Issues one draw from the arrays its argument describes, preferring 16-bit indices to 32-bit ones
 * and those to plain vertex order.
 */
#include "render/vertex_arrays.h"

#include "render/drawing_stacks.h"
#include "render/gl.h"

void zoDrawVertexArrays(const ZOVertexArrays& a) {
  // Bound first because GL ties each pointer set below to the buffer bound at that moment.
  zoBindVertBuffer(a.buffer);
  zoVertexPointer(a.dimensions, a.vertex_type, a.stride, a.vertices);
  if (a.colors) {
    zoEnableColorArrays();
    zoColorPointer(4, a.color_type, a.stride, a.color_pointer);
  }
  if (a.normals) {
    zoEnableNormalArrays();
    zoNormalPointer(a.normal_type, a.stride, a.normal_pointer);
  }
  if (a.textured) {
    zoBindTexture(a.texture);
    zoEnableTexturing();
    zoEnableTextureCoordArrays();
    zoTexCoordPointer(2, a.tex_type, a.stride, a.tex_coords);
  } else {
    // A textured draw leaves texturing on, so an untextured one must switch it off.
    zoDisableTextures();
  }
  if (a.indices)
    zoDrawElements(a.mode, a.count, a.indices);
  else if (a.indices32)
    zoDrawElements32(a.mode, a.count, a.indices32);
  else
    zoDrawArrays(a.mode, 0, a.count);
  if (a.normals) zoDisableNormalArrays();
  if (a.colors) {
    // A colour array leaves the current colour undefined.
    zoDisableColorArrays();
    zoRestoreTint();
  }
}
