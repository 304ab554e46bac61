// Textured quads drawn in batches: each quad is transformed on the CPU as it
// is added (zoDrawTexturedQuad) and the batch goes to GL in one draw.
#include <cstring>

#include "base/trace.h"
#include "render/gl_internal.h"
#include "render/vertex_arrays.h"

static const char kGLFile[] = "render/batch.cpp";

static long batch_draws = 0;

long zoBatchDrawCount() { return batch_draws; }

ZOBatch zo_batch;

void zoResetBatch() {
  zo_batch.quads = 0;
  // A buffer of the same context is deleted; one of a context gone means
  // nothing in this one.
  if (zo_batch.index_buffer && glIsBuffer(zo_batch.index_buffer)) glDeleteBuffers(1, &zo_batch.index_buffer);
  zo_batch.index_buffer = 0;
}

// The indices of every quad there is room for, in a buffer made once:
// batches of any size draw a prefix of them.
static void make_index_buffer() {
  std::unique_ptr<unsigned short[]> indices(new unsigned short[kMaxBatchQuads * 6]);
  for (int q = 0; q < kMaxBatchQuads; ++q) {
    const unsigned short base = static_cast<unsigned short>(q * 4);
    const unsigned short fan[6] = {base, static_cast<unsigned short>(base + 1), static_cast<unsigned short>(base + 2),
                                   base, static_cast<unsigned short>(base + 2), static_cast<unsigned short>(base + 3)};
    memcpy(&indices[q * 6], fan, sizeof fan);
  }
  GL(glGenBuffers(1, &zo_batch.index_buffer));
  zoGLBindElementBuffer(zo_batch.index_buffer);
  GL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, kMaxBatchQuads * 6 * sizeof(unsigned short), indices.get(), GL_STATIC_DRAW));
}

void zoFlushBatch() {
  if (!zo_batch.quads) return;
  ZOTraceScope scope("batch flush");
  const int quads = zo_batch.quads;
  zo_batch.quads = 0;  // the wrappers below see nothing pending
  ++batch_draws;
  if (!zo_batch.index_buffer) make_index_buffer();
  const bool colour_arrays = zo_gl_cache.color_arrays, normal_arrays = zo_gl_cache.normal_arrays;
  const unsigned buffer = zo_gl_cache.bound_vertbuffer;
  zo_gl_cache.bound_vertbuffer = 0;  // the batch is in client memory
  zoEnableVertexArrays();
  zoEnableTextureCoordArrays();
  zoEnableColorArrays();
  zoDisableNormalArrays();
  const ZOBatchVertex* v = zo_batch.vertices.get();
  zoSetAttribArray(ZO_ATTRIB_POSITION, 3, GL_FLOAT, false, sizeof(ZOBatchVertex), &v->x);
  zoSetAttribArray(ZO_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, true, sizeof(ZOBatchVertex), v->rgba);
  zoSetAttribArray(ZO_ATTRIB_TEXCOORD, 2, GL_SHORT, false, sizeof(ZOBatchVertex), &v->s);
  zo_gl_cache.bound_vertbuffer = buffer;
  ZODraw d;
  d.count = quads * 6;
  d.index_type = GL_UNSIGNED_SHORT;
  d.index_buffer = zo_batch.index_buffer;
  d.vertices = quads * 4;
  d.identity_modelview = true;  // transformed already
  zoDraw(d);
  POLL("zoFlushBatch");
  if (!colour_arrays) zoDisableColorArrays();
  if (normal_arrays) zoEnableNormalArrays();
}

void zoDrawTexturedQuad(unsigned texture, const float xy[8], const int16_t st[8]) {
  const float* m = zo_matrices.stacks[ZO_STACK_MODELVIEW].top().m;
  if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || zo_gl_cache.lighting) {
    // A projective model-view matrix (the divide comes after the
    // transform), or lighting (normals are transformed by the model-view
    // matrix): drawn as arrays, one by one.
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
  if (!zo_batch.vertices) zo_batch.vertices.reset(new ZOBatchVertex[kMaxBatchQuads * 4]);
  ZOBatchVertex* out = &zo_batch.vertices[zo_batch.quads * 4];
  const uint8_t* c = zo_shading.colour_bytes;
  for (int i = 0; i < 4; ++i) {
    const float x = xy[2 * i], y = xy[2 * i + 1];
    out[i] = ZOBatchVertex{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14],
                           {c[0], c[1], c[2], c[3]}, st[2 * i], st[2 * i + 1]};
  }
  ++zo_batch.quads;
}
