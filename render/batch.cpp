// Textured quads drawn in batches: each quad is transformed on the CPU as it
// is added (zoDrawTexturedQuad) and the batch goes to GL in one call.
#include <cstring>

#include "render/color_bytes.h"
#include "render/gl_internal.h"
#include "render/vertex_arrays.h"

static const char kGLFile[] = "render/batch.cpp";

static long batch_draws = 0;

long zoBatchDrawCount() { return batch_draws; }

ZOBatch zo_batch;

void zoResetBatch() {
  zo_batch.quads = 0;
  const float white[4] = {1, 1, 1, 1};
  memcpy(zo_batch.colour, white, sizeof white);
  memset(zo_batch.colour_bytes, 255, sizeof zo_batch.colour_bytes);
}

void zoFlushBatch() {
  if (!zo_batch.quads) return;
  const int quads = zo_batch.quads;
  zo_batch.quads = 0;  // the wrappers below see nothing pending
  ++batch_draws;
  if (!zo_modelview.gl_identity) {
    if (zo_modelview.mode != GL_MODELVIEW) GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadIdentity());
    if (zo_modelview.mode != GL_MODELVIEW) GL(glMatrixMode(zo_modelview.mode));
    zo_modelview.gl_identity = true;
    zo_modelview.gl_synced = false;
  }
  const bool colour_arrays = zo_gl_cache.color_arrays, normal_arrays = zo_gl_cache.normal_arrays;
  zoBindVertBuffer(0);
  zoEnableVertexArrays();
  zoEnableTextureCoordArrays();
  zoEnableColorArrays();
  zoDisableNormalArrays();
  const ZOBatchVertex* v = zo_batch.vertices.get();
  GL(glVertexPointer(3, GL_FLOAT, sizeof(ZOBatchVertex), &v->x));
  GL(glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ZOBatchVertex), v->rgba));
  GL(glTexCoordPointer(2, GL_SHORT, sizeof(ZOBatchVertex), &v->s));
  ++zo_draw_calls;
  // With the range of vertices given, GL need not scan the indices for it.
  GL(glDrawRangeElements(GL_TRIANGLES, 0, quads * 4 - 1, quads * 6, GL_UNSIGNED_SHORT, zo_batch.indices.get()));
  POLL("zoFlushBatch");
  // A colour array leaves the current colour undefined.
  if (!colour_arrays) zoDisableColorArrays();
  if (normal_arrays) zoEnableNormalArrays();
  GL(glColor4f(zo_batch.colour[0], zo_batch.colour[1], zo_batch.colour[2], zo_batch.colour[3]));
}

void zoDrawTexturedQuad(unsigned texture, const float xy[8], const int16_t st[8]) {
  const float* m = zo_modelview.top().m;
  if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || zo_gl_cache.lighting) {
    // A projective model-view matrix (GL divides after the transform), or
    // lighting (GL transforms the normal by the model-view matrix): drawn
    // as GL would, one by one.
    ZOVertexArrays a;
    a.vertices = xy;
    a.textured = true;
    a.texture = texture;
    a.tex_coords = st;
    a.mode = GL_TRIANGLE_FAN;
    a.count = 4;
    zoDrawVertexArrays(a);
    return;
  }
  if (zo_batch.quads == kMaxBatchQuads) zoFlushBatch();
  zoBindTexture(texture);  // draws a batch of another texture first
  zoEnableTexturing();
  if (!zo_batch.vertices) {
    zo_batch.vertices.reset(new ZOBatchVertex[kMaxBatchQuads * 4]);
    zo_batch.indices.reset(new unsigned short[kMaxBatchQuads * 6]);
    for (int q = 0; q < kMaxBatchQuads; ++q) {
      const unsigned short base = static_cast<unsigned short>(q * 4);
      const unsigned short fan[6] = {base, static_cast<unsigned short>(base + 1), static_cast<unsigned short>(base + 2),
                                     base, static_cast<unsigned short>(base + 2), static_cast<unsigned short>(base + 3)};
      memcpy(&zo_batch.indices[q * 6], fan, sizeof fan);
    }
  }
  ZOBatchVertex* out = &zo_batch.vertices[zo_batch.quads * 4];
  const uint8_t* c = zo_batch.colour_bytes;
  for (int i = 0; i < 4; ++i) {
    const float x = xy[2 * i], y = xy[2 * i + 1];
    out[i] = ZOBatchVertex{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14],
                         {c[0], c[1], c[2], c[3]}, st[2 * i], st[2 * i + 1]};
  }
  ++zo_batch.quads;
}

void zoColor(float r, float g, float b, float a) {
  zo_batch.colour[0] = r, zo_batch.colour[1] = g, zo_batch.colour[2] = b, zo_batch.colour[3] = a;
  const float rgba[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) zo_batch.colour_bytes[i] = zoRoundColor(rgba[i]);
  GL(glColor4f(r, g, b, a));
  POLL("zoColor");
}
