// Shared by the files of the GL layer, and nothing else includes it:
//   gl.cpp             switches, textures, blending, depth, framebuffers
//   shading_state.cpp  colour, lights, material and fog, kept on the CPU
//   matrix_stack.cpp   the three matrix stacks, kept on the CPU
//   shader_program.cpp the engine's shaders: one program per combination of
//                      switches, and the uniforms each has not seen yet
//   draw.cpp           vertex attributes, streaming client memory, draws
//   batch.cpp          batched textured quads
#pragma once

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
// itself where GL no longer could (the matrix stacks it keeps). `file` is
// the layer's source file, as "render/gl.cpp".
void zoGLLogError(const char* file, int line, const char* name);
inline void zoGLPoll(const char* file, int line, const char* name) {
  if (glGetError() != GL_NO_ERROR) zoGLLogError(file, line, name);
}
// Each file of the layer names itself in kGLFile.
#define POLL(name) zoGLPoll(kGLFile, __LINE__, name)

// A value that identifies one state of a part of the CPU-side state: every
// change takes a new one from this counter, so a program that saw serial s
// of a part needs that part uploaded again exactly when the part's serial
// is no longer s.
unsigned zoNextSerial();

// The switches and bindings the layer caches. Those GL no longer has
// (texturing, texture mode, fog, lighting) are read by the shader programs at
// the next draw. Dithering and the stencil and alpha tests are off for good
// (zoInitGLState): nothing in the engine draws with them.
struct ZOGLCache {
  bool texturing, texture_coord_arrays;
  ZOBlendMode blend_mode;
  ZOTextureMode texture_mode;
  bool depth_test, depth_mask;
  bool vertex_arrays, color_arrays, normal_arrays;
  bool fog, lighting;
  unsigned bound_texture, bound_framebuffer;
  // The buffer the pointer wrappers read from (0: client memory). GL's own
  // GL_ARRAY_BUFFER binding may differ: draws bind their stream buffer.
  unsigned bound_vertbuffer;
  unsigned gl_array_buffer, gl_element_buffer;  // GL's bindings, as last set by the layer
  // The window's depth buffer holds the clear value everywhere: it was
  // cleared with the depth test off and the test has not been on since, so
  // nothing can have written it. A 2D frame never turns the test on, and its
  // clear then leaves the buffer alone (on a software rasteriser, a memset
  // of the whole window every frame).
  bool window_depth_clear;
};
extern ZOGLCache zo_gl_cache;

// Binds a buffer to GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER unless it is
// bound there already.
void zoGLBindArrayBuffer(unsigned buffer);
void zoGLBindElementBuffer(unsigned buffer);

// --- The matrix stacks, kept on the CPU (matrix_stack.cpp) -----------------------

struct ZOMatrix {
  float m[16];  // column-major, as GL takes it
};

enum ZOStack { ZO_STACK_MODELVIEW, ZO_STACK_PROJECTION, ZO_STACK_TEXTURE, kZONumStacks };

struct ZOMatrixStack {
  std::vector<ZOMatrix> stack{ZOMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};  // never empty
  unsigned serial = 0;  // the top's (zoNextSerial)
  ZOMatrix& top() { return stack.back(); }
  const ZOMatrix& top() const { return stack.back(); }
};

// The depth GL 1's stacks guaranteed for the model-view matrix; the layer
// keeps it for all three, so a runaway push is refused in the same place.
constexpr int kZOMaxStackDepth = 32;

struct ZOMatrices {
  ZOMatrixStack stacks[kZONumStacks];
  ZOStack current = ZO_STACK_MODELVIEW;  // the matrix mode
};
extern ZOMatrices zo_matrices;

// One identity matrix on each stack, the model-view stack current.
void zoResetMatrices();
// a * b, column-major.
ZOMatrix zoMultiplyMatrices(const ZOMatrix& a, const ZOMatrix& b);

// --- Colour, lights, material and fog (shading_state.cpp) -----------------------

constexpr int kZOMaxLights = 8;

struct ZOLightState {
  bool enabled = false;
  float ambient[4] = {0, 0, 0, 1};
  float diffuse[4] = {0, 0, 0, 1};
  float specular[4] = {0, 0, 0, 1};
  float position[4] = {0, 0, 1, 0};  // eye coordinates: transformed when set
  float attenuation[3] = {1, 0, 0};  // constant, linear, quadratic
};

struct ZOShadingState {
  float colour[4] = {1, 1, 1, 1};                  // the colour last set through zoColor
  uint8_t colour_bytes[4] = {255, 255, 255, 255};  // the same, rounded as batched vertices carry it
  unsigned colour_serial = 0;
  ZOLightState lights[kZOMaxLights];  // light 0 starts white, as GL's did
  float material_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float material_diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float material_specular[4] = {0, 0, 0, 1};
  float material_emission[4] = {0, 0, 0, 1};
  float shininess = 0;
  unsigned lighting_serial = 0;  // lights or material changed
  float fog_colour[3] = {0, 0, 0};
  float fog_start = 0, fog_end = 1;
  unsigned fog_serial = 0;
};
extern ZOShadingState zo_shading;

// GL's initial colour, lights, material and fog.
void zoResetShading();

// --- Shader programs (shader_program.cpp) ---------------------------------------

// Generic vertex attribute locations, bound before every program is linked.
enum ZOAttrib { ZO_ATTRIB_POSITION, ZO_ATTRIB_COLOR, ZO_ATTRIB_NORMAL, ZO_ATTRIB_TEXCOORD, kZONumAttribs };

// Uses the program for the switches in force and uploads what it has not
// seen of the matrices, colour, lights, material and fog. With
// `identity_modelview` the vertices are in eye coordinates already (the
// batch transforms them on the CPU).
void zoUseProgram(bool identity_modelview);
// Forgets the programs made so far (a new context has none of them).
void zoResetPrograms();

// --- Vertex attributes and draws (draw.cpp) --------------------------------------

// One attribute array as the pointer wrappers last described it.
struct ZOAttribArray {
  int size = 4;
  GLenum type = GL_FLOAT;
  bool normalized = false;
  int stride = 0;  // as given: 0 is tightly packed
  const void* pointer = nullptr;
  unsigned buffer = 0;  // 0: `pointer` is client memory
};

// Points attribute `a` at an array, as the pointer wrappers do.
void zoSetAttribArray(ZOAttrib a, int size, GLenum type, bool normalized, int stride, const void* p);

struct ZODraw {
  GLenum mode = GL_TRIANGLES;
  int first = 0;  // the first vertex drawn, without indices
  int count = 0;  // vertices, or indices when there are some
  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT indices at `indices`, an offset
  // into `index_buffer` if that is not 0, else client memory; 0: none.
  GLenum index_type = 0;
  const void* indices = nullptr;
  unsigned index_buffer = 0;
  // The vertices the arrays in client memory hold; 0: as many as the
  // indices (or the count) need.
  int vertices = 0;
  bool identity_modelview = false;
};

// Draws with the state in force: the program, its uniforms, the attribute
// arrays (client memory streamed into a buffer first) and the indices.
void zoDraw(const ZODraw& d);
// Forgets the buffers and attribute set-up of the last context.
void zoResetDraw();
// A buffer was deleted: GL no longer points anything at it.
void zoForgetVertBuffer(unsigned buffer);

// --- Batched textured quads (batch.cpp) ----------------------------------------

// Textured quads waiting to be drawn in one call: four corners each, already
// transformed, with the colour in force when they were added. All of them use
// the texture bound and the GL state in force; every wrapper that changes
// that state (or draws by other means) draws them first.
struct ZOBatchVertex {
  float x, y, z;
  uint8_t rgba[4];  // colours are clamped to [0, 1] and the framebuffer has 8 bits a channel
  int16_t s, t;
};

constexpr int kMaxBatchQuads = 16384;  // 65536 vertices: 16-bit indices

struct ZOBatch {
  // Room for kMaxBatchQuads quads, allocated at the first quad and never
  // cleared: only what is written is touched.
  std::unique_ptr<ZOBatchVertex[]> vertices;
  // (0, 1, 2), (0, 2, 3) per quad, each quad's triangle fan, in a buffer
  // made with the vertices (0: not yet).
  unsigned index_buffer = 0;
  int quads = 0;
};
extern ZOBatch zo_batch;

// Nothing pending; forgets the index buffer of the last context.
void zoResetBatch();

// Draws a pending batch first: every wrapper that changes what a batch would
// look like calls it.
#define FLUSH()                             \
  do {                                      \
    if (zo_batch.quads) zoFlushBatch();     \
  } while (0)
