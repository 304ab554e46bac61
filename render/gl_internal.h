// Shared by the files of the GL layer (gl.cpp: state cache, error polling and
// GL objects; matrix_stack.cpp: the model-view stack kept on the CPU;
// batch.cpp: batched textured quads). Nothing else includes it.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl.h"

// GL calls and draw calls made by the layer.
extern long zo_gl_calls;
extern long zo_draw_calls;

// Counts one GL call made by the layer.
#define GL(call) (++zo_gl_calls, call)

// The one form of every GL error line, also for the errors the layer finds
// itself where GL no longer could (the model-view stack it keeps). `file` is
// the layer's source file, as "render/gl.cpp".
void zoGLLogError(const char* file, int line, const char* name);
inline void zoGLPoll(const char* file, int line, const char* name) {
  if (glGetError() != GL_NO_ERROR) zoGLLogError(file, line, name);
}
// Each file of the layer names itself in kGLFile.
#define POLL(name) zoGLPoll(kGLFile, __LINE__, name)

// The switches and bindings the layer caches: GL's state as last set through it.
struct ZOGLCache {
  bool texturing, texture_coord_arrays;
  ZOBlendMode blend_mode;
  ZOTextureMode texture_mode;
  bool depth_test, depth_mask, dither, alpha_test, stencil_test;
  bool vertex_arrays, index_arrays, color_arrays, normal_arrays;
  bool fog, lighting;
  unsigned bound_texture, bound_framebuffer, bound_vertbuffer;
  // The window's depth buffer holds the clear value everywhere: it was
  // cleared with the depth test off and the test has not been on since, so
  // nothing can have written it. A 2D frame never turns the test on, and its
  // clear then leaves the buffer alone (on a software rasteriser, a memset
  // of the whole window every frame).
  bool window_depth_clear;
};
extern ZOGLCache zo_gl_cache;

// --- The model-view matrix, kept on the CPU (matrix_stack.cpp) -------------------
//
// Textured quads are transformed on the CPU and drawn in batches, so the
// model-view stack lives in the layer; GL's own model-view matrix is loaded
// from it only before a draw that GL transforms itself (and is the identity
// for batches).

struct ZOMatrix {
  float m[16];  // column-major, as GL takes it
};

struct ZOModelView {
  std::vector<ZOMatrix> stack{ZOMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};  // never empty
  int max_depth = 32;
  GLenum mode = GL_MODELVIEW;  // the matrix mode in force in GL
  bool gl_synced = false;      // GL's model-view matrix equals the top of the stack
  bool gl_identity = false;    // GL's model-view matrix is the identity
  ZOMatrix& top() { return stack.back(); }
};
extern ZOModelView zo_modelview;

// One identity matrix on the stack, GL's model-view matrix the identity too
// (as zoInitGLState leaves it), at most `max_depth` entries.
void zoResetModelView(int max_depth);
// Loads the top of the CPU stack into GL's model-view matrix, for a draw
// that GL transforms itself.
void zoSyncModelView();

// --- Batched textured quads (batch.cpp) ----------------------------------------

// Textured quads waiting to be drawn in one call: four corners each, already
// transformed, with the colour in force when they were added. All of them use
// the texture bound and the GL state in force; every wrapper that changes
// that state (or draws by other means) draws them first.
struct ZOBatchVertex {
  float x, y, z;
  uint8_t rgba[4];  // GL clamps colours to [0, 1] and the framebuffer has 8 bits a channel
  int16_t s, t;
};

constexpr int kMaxBatchQuads = 16384;  // 65536 vertices: 16-bit indices

struct ZOBatch {
  // Room for kMaxBatchQuads quads, allocated at the first quad and never
  // cleared: only what is written is touched.
  std::unique_ptr<ZOBatchVertex[]> vertices;
  // (0, 1, 2), (0, 2, 3) per quad: each quad's triangle fan; made with the
  // vertices.
  std::unique_ptr<unsigned short[]> indices;
  int quads = 0;
  float colour[4] = {1, 1, 1, 1};  // the colour last set through zoColor
  uint8_t colour_bytes[4] = {255, 255, 255, 255};  // the same, rounded as the vertices carry it
};
extern ZOBatch zo_batch;

// Nothing pending, the colour white (as zoInitGLState leaves GL's).
void zoResetBatch();

// Draws a pending batch first: every wrapper that changes what a batch would
// look like calls it.
#define FLUSH()                             \
  do {                                      \
    if (zo_batch.quads) zoFlushBatch();     \
  } while (0)
