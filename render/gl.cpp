#include "render/gl.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/angles.h"
#include "base/util.h"
#include "object/object.h"
#include "render/color_bytes.h"
#include "render/vertex_arrays.h"

const ZOEnumVal BlendMode_enum_vals[] = {
    {"normal", ZO_BLEND_NORMAL}, {"invert", ZO_BLEND_INVERT},     {"add", ZO_BLEND_ADD},
    {"subtract", ZO_BLEND_SUBTRACT}, {"color", ZO_BLEND_COLOR}, {"multiply", ZO_BLEND_MULTIPLY},
    {"off", ZO_BLEND_OFF},       {nullptr, 0}};
const ZOEnumVal TextureMode_enum_vals[] = {
    {"modulate", GL_MODULATE}, {"add", GL_ADD},         {"decal", GL_DECAL},
    {"blend", GL_BLEND},       {"replace", GL_REPLACE}, {nullptr, 0}};
const ZOEnumVal TextureFilter_enum_vals[] = {{"linear", GL_LINEAR}, {"nearest", GL_NEAREST}, {nullptr, 0}};
const ZOEnumVal CullMode_enum_vals[] = {
    {"back", ZO_CULL_BACK}, {"front", ZO_CULL_FRONT}, {"off", ZO_CULL_OFF}, {nullptr, 0}};
const ZOEnumVal DrawMode_enum_vals[] = {
    {"points", GL_POINTS},       {"lines", GL_LINES},
    {"line_strip", GL_LINE_STRIP}, {"triangles", GL_TRIANGLES},
    {"triangle_strip", GL_TRIANGLE_STRIP}, {"triangle_fan", GL_TRIANGLE_FAN},
    {nullptr, 0}};

namespace {
struct Cache {
  bool texturing, texture_coord_arrays;
  ZOBlendMode blend_mode;
  ZOTextureMode texture_mode;
  bool depth_test, depth_mask, dither, alpha_test, stencil_test;
  bool vertex_arrays, index_arrays, color_arrays, normal_arrays;
  bool fog, lighting;
  unsigned bound_texture, bound_framebuffer, bound_vertbuffer;
};
}  // namespace

static Cache cache;
static long gl_calls = 0;
static long draw_calls = 0;
static bool ready = false;

bool zoGLReady() { return ready; }

long zoGLCallCount() { return gl_calls; }
long zoDrawCallCount() { return draw_calls; }

// Counts one GL call made by the layer.
#define GL(call) (++gl_calls, call)

// The one form of every GL error line, also for the errors this layer finds
// itself where GL no longer could (the model-view stack it keeps).
static void log_gl_error(int line, const char* name) { zoLog("OpenGL error at %s:%d %s", "render/gl.cpp", line, name); }
static void poll(int line, const char* name) {
  if (glGetError() != GL_NO_ERROR) log_gl_error(line, name);
}
#define POLL(name) poll(__LINE__, name)

// --- The model-view matrix, kept on the CPU ----------------------------------
//
// Textured quads are transformed here and drawn in batches, so the model-view
// stack lives in this layer; GL's own model-view matrix is loaded from it only
// before a draw that GL transforms itself (and is the identity for batches).

namespace {
struct Matrix {
  float m[16];  // column-major, as GL takes it
};

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// a = a * b
void multiply(Matrix* a, const float b[16]) {
  Matrix r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      r.m[col * 4 + row] = a->m[row] * b[col * 4] + a->m[4 + row] * b[col * 4 + 1] +
                           a->m[8 + row] * b[col * 4 + 2] + a->m[12 + row] * b[col * 4 + 3];
    }
  }
  *a = r;
}

struct ModelView {
  std::vector<Matrix> stack{kIdentity};
  int max_depth = 32;
  GLenum mode = GL_MODELVIEW;  // the matrix mode in force in GL
  bool gl_synced = false;      // GL's model-view matrix equals the top of the stack
  bool gl_identity = false;    // GL's model-view matrix is the identity
  Matrix& top() { return stack.back(); }
};

// Textured quads waiting to be drawn in one call: four corners each, already
// transformed, with the colour in force when they were added. All of them use
// the texture bound and the GL state in force; every wrapper that changes
// that state (or draws by other means) draws them first.
struct BatchVertex {
  float x, y, z;
  uint8_t rgba[4];  // GL clamps colours to [0, 1] and the framebuffer has 8 bits a channel
  int16_t s, t;
};

constexpr int kMaxBatchQuads = 16384;  // 65536 vertices: 16-bit indices

struct Batch {
  // Room for kMaxBatchQuads quads, allocated at the first quad and never
  // cleared: only what is written is touched.
  std::unique_ptr<BatchVertex[]> vertices;
  // (0, 1, 2), (0, 2, 3) per quad: each quad's triangle fan; made with the
  // vertices.
  std::unique_ptr<unsigned short[]> indices;
  int quads = 0;
  float colour[4] = {1, 1, 1, 1};  // the colour last set through zoColor
  uint8_t colour_bytes[4] = {255, 255, 255, 255};  // the same, rounded as the vertices carry it
};
}  // namespace

static ModelView modelview;
static Batch batch;
static long batch_draws = 0;

#define FLUSH()                    \
  do {                             \
    if (batch.quads) zoFlushBatch(); \
  } while (0)

long zoBatchDrawCount() { return batch_draws; }

void zoInitGLState() {
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_DITHER);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_INDEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glEnable(GL_NORMALIZE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLint depth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
  gl_calls += 25;
  POLL("zoInitGLState");
  cache = Cache{};
  cache.blend_mode = ZO_BLEND_OFF;
  cache.texture_mode = ZO_TEXTURE_MODULATE;
  cache.depth_mask = true;
  batch.quads = 0;
  const float white[4] = {1, 1, 1, 1};
  memcpy(batch.colour, white, sizeof white);
  memset(batch.colour_bytes, 255, sizeof batch.colour_bytes);
  modelview = ModelView();
  if (depth > 0) modelview.max_depth = depth;
  modelview.gl_synced = modelview.gl_identity = true;
  ready = true;
}

// Loads the top of the CPU stack into GL's model-view matrix, for a draw
// that GL transforms itself.
static void sync_modelview() {
  if (modelview.gl_synced) return;
  if (modelview.mode != GL_MODELVIEW) GL(glMatrixMode(GL_MODELVIEW));
  GL(glLoadMatrixf(modelview.top().m));
  if (modelview.mode != GL_MODELVIEW) GL(glMatrixMode(modelview.mode));
  modelview.gl_synced = true;
  modelview.gl_identity = false;
}

void zoFlushBatch() {
  if (!batch.quads) return;
  const int quads = batch.quads;
  batch.quads = 0;  // the wrappers below see nothing pending
  ++batch_draws;
  if (!modelview.gl_identity) {
    if (modelview.mode != GL_MODELVIEW) GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadIdentity());
    if (modelview.mode != GL_MODELVIEW) GL(glMatrixMode(modelview.mode));
    modelview.gl_identity = true;
    modelview.gl_synced = false;
  }
  const bool colour_arrays = cache.color_arrays, normal_arrays = cache.normal_arrays;
  zoBindVertBuffer(0);
  zoEnableVertexArrays();
  zoEnableTextureCoordArrays();
  zoEnableColorArrays();
  zoDisableNormalArrays();
  const BatchVertex* v = batch.vertices.get();
  GL(glVertexPointer(3, GL_FLOAT, sizeof(BatchVertex), &v->x));
  GL(glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(BatchVertex), v->rgba));
  GL(glTexCoordPointer(2, GL_SHORT, sizeof(BatchVertex), &v->s));
  ++draw_calls;
  // With the range of vertices given, GL need not scan the indices for it.
  GL(glDrawRangeElements(GL_TRIANGLES, 0, quads * 4 - 1, quads * 6, GL_UNSIGNED_SHORT, batch.indices.get()));
  POLL("zoFlushBatch");
  // A colour array leaves the current colour undefined.
  if (!colour_arrays) zoDisableColorArrays();
  if (normal_arrays) zoEnableNormalArrays();
  GL(glColor4f(batch.colour[0], batch.colour[1], batch.colour[2], batch.colour[3]));
}

void zoDrawTexturedQuad(unsigned texture, const float xy[8], const int16_t st[8]) {
  const float* m = modelview.top().m;
  if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || cache.lighting) {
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
  if (batch.quads == kMaxBatchQuads) zoFlushBatch();
  zoBindTexture(texture);  // draws a batch of another texture first
  zoEnableTexturing();
  if (!batch.vertices) {
    batch.vertices.reset(new BatchVertex[kMaxBatchQuads * 4]);
    batch.indices.reset(new unsigned short[kMaxBatchQuads * 6]);
    for (int q = 0; q < kMaxBatchQuads; ++q) {
      const unsigned short base = static_cast<unsigned short>(q * 4);
      const unsigned short fan[6] = {base, static_cast<unsigned short>(base + 1), static_cast<unsigned short>(base + 2),
                                     base, static_cast<unsigned short>(base + 2), static_cast<unsigned short>(base + 3)};
      memcpy(&batch.indices[q * 6], fan, sizeof fan);
    }
  }
  BatchVertex* out = &batch.vertices[batch.quads * 4];
  const uint8_t* c = batch.colour_bytes;
  for (int i = 0; i < 4; ++i) {
    const float x = xy[2 * i], y = xy[2 * i + 1];
    out[i] = BatchVertex{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14],
                         {c[0], c[1], c[2], c[3]}, st[2 * i], st[2 * i + 1]};
  }
  ++batch.quads;
}

void zoGetModelViewMatrix(float out[16]) { memcpy(out, modelview.top().m, sizeof(float) * 16); }

// A cached on/off switch: the GL call is made only when the state changes.
#define SWITCH(flag, enable_name, disable_name, on_call, off_call) \
  void enable_name() {                                             \
    if (cache.flag) return;                                        \
    FLUSH();                                                       \
    GL(on_call);                                                   \
    POLL(#enable_name);                                            \
    cache.flag = true;                                             \
  }                                                                \
  void disable_name() {                                            \
    if (!cache.flag) return;                                       \
    FLUSH();                                                       \
    GL(off_call);                                                  \
    POLL(#disable_name);                                           \
    cache.flag = false;                                            \
  }

SWITCH(texturing, zoEnableTexturing, zoDisableTexturing, glEnable(GL_TEXTURE_2D), glDisable(GL_TEXTURE_2D))
SWITCH(texture_coord_arrays, zoEnableTextureCoordArrays, zoDisableTextureCoordArrays,
       glEnableClientState(GL_TEXTURE_COORD_ARRAY), glDisableClientState(GL_TEXTURE_COORD_ARRAY))
SWITCH(depth_test, zoEnableDepthTest, zoDisableDepthTest, glEnable(GL_DEPTH_TEST), glDisable(GL_DEPTH_TEST))
SWITCH(depth_mask, zoEnableDepthMask, zoDisableDepthMask, glDepthMask(GL_TRUE), glDepthMask(GL_FALSE))
SWITCH(dither, zoEnableDither, zoDisableDither, glEnable(GL_DITHER), glDisable(GL_DITHER))
SWITCH(alpha_test, zoEnableAlphaTest, zoDisableAlphaTest, glEnable(GL_ALPHA_TEST), glDisable(GL_ALPHA_TEST))
SWITCH(stencil_test, zoEnableStencilTest, zoDisableStencilTest, glEnable(GL_STENCIL_TEST),
       glDisable(GL_STENCIL_TEST))
SWITCH(vertex_arrays, zoEnableVertexArrays, zoDisableVertexArrays, glEnableClientState(GL_VERTEX_ARRAY),
       glDisableClientState(GL_VERTEX_ARRAY))
SWITCH(index_arrays, zoEnableIndexArrays, zoDisableIndexArrays, glEnableClientState(GL_INDEX_ARRAY),
       glDisableClientState(GL_INDEX_ARRAY))
SWITCH(color_arrays, zoEnableColorArrays, zoDisableColorArrays, glEnableClientState(GL_COLOR_ARRAY),
       glDisableClientState(GL_COLOR_ARRAY))
SWITCH(normal_arrays, zoEnableNormalArrays, zoDisableNormalArrays, glEnableClientState(GL_NORMAL_ARRAY),
       glDisableClientState(GL_NORMAL_ARRAY))
SWITCH(fog, zoEnableFog, zoDisableFog, glEnable(GL_FOG), glDisable(GL_FOG))
SWITCH(lighting, zoEnableLighting, zoDisableLighting, glEnable(GL_LIGHTING), glDisable(GL_LIGHTING))

void zoDisableTextures() {
  zoDisableTexturing();
  zoDisableTextureCoordArrays();
}

void zoTextureMode(ZOTextureMode mode) {
  if (mode == cache.texture_mode) return;
  FLUSH();
  GL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode));
  POLL("zoTextureMode");
  cache.texture_mode = mode;
}

void zoTextureMinFilter(ZOTextureFilter f) {
  FLUSH();
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f));
  POLL("zoTextureMinFilter");
}

void zoTextureMagFilter(ZOTextureFilter f) {
  FLUSH();
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f));
  POLL("zoTextureMagFilter");
}

void zoBindTexture(unsigned tex) {
  if (tex == cache.bound_texture) return;
  FLUSH();
  GL(glBindTexture(GL_TEXTURE_2D, tex));
  POLL("zoBindTexture");
  cache.bound_texture = tex;
}

unsigned zoGenTexture() {
  GLuint tex = 0;
  GL(glGenTextures(1, &tex));
  // A single level: the engine never uses mipmaps. The parameters belong to
  // the texture, so it is bound for them, through the cache.
  zoBindTexture(tex);
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0));
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
  GL(glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE));
  POLL("zoGenTexture");
  return tex;
}

void zoDeleteTexture(unsigned tex) {
  FLUSH();
  if (tex == cache.bound_texture) zoBindTexture(0);
  GL(glDeleteTextures(1, &tex));
  POLL("zoDeleteTexture");
}

void zoTexImage(int width, int height, const void* pixels) {
  FLUSH();
  GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels));
  POLL("zoTexImage");
}

void zoBlendMode(ZOBlendMode mode) {
  if (mode == cache.blend_mode) return;
  FLUSH();
  static const struct {
    GLenum equation, source, destination;
  } modes[] = {
      {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {GL_FUNC_SUBTRACT, GL_ONE, GL_ONE},
      {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
      {GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
      {GL_FUNC_ADD, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
      {GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO},
  };
  if (mode >= ZO_BLEND_NORMAL && mode < ZO_BLEND_OFF) {
    GL(glEnable(GL_BLEND));
    GL(glBlendEquation(modes[mode].equation));
    GL(glBlendFunc(modes[mode].source, modes[mode].destination));
  } else {
    GL(glDisable(GL_BLEND));
  }
  cache.blend_mode = mode;
  POLL("zoBlendMode");
}

void zoDepthFunc(GLenum f) {
  FLUSH();
  GL(glDepthFunc(f));
  POLL("zoDepthFunc");
}

void zoFogColor(float r, float g, float b) {
  FLUSH();
  const float c[4] = {r, g, b, 1};
  GL(glFogfv(GL_FOG_COLOR, c));
  POLL("zoFogColor");
}

void zoFogStart(float d) {
  FLUSH();
  GL(glFogf(GL_FOG_START, d));
  POLL("zoFogStart");
}

void zoFogEnd(float d) {
  FLUSH();
  GL(glFogf(GL_FOG_END, d));
  POLL("zoFogEnd");
}

void zoFogMode(GLenum m) {
  FLUSH();
  GL(glFogf(GL_FOG_MODE, static_cast<float>(m)));
  POLL("zoFogMode");
}

void zoClearColor(float r, float g, float b, float a) {
  GL(glClearColor(r, g, b, a));
  POLL("zoClearColor");
}

void zoClear(bool color, bool depth) {
  FLUSH();
  GL(glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0)));
  POLL("zoClear");
}

void zoColor(float r, float g, float b, float a) {
  batch.colour[0] = r, batch.colour[1] = g, batch.colour[2] = b, batch.colour[3] = a;
  const float rgba[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) batch.colour_bytes[i] = zoRoundColor(rgba[i]);
  GL(glColor4f(r, g, b, a));
  POLL("zoColor");
}

static int max_lights() {
  static GLint max = 0;
  if (max == 0) glGetIntegerv(GL_MAX_LIGHTS, &max);
  return max;
}

static bool valid_light(int n) { return n >= 0 && n < max_lights(); }

void zoEnableLight(int n) {
  FLUSH();
  if (!valid_light(n)) {
    zoLog("Warning: too many lights (max %d)", max_lights());
    return;
  }
  GL(glEnable(GL_LIGHT0 + n));
}

void zoDisableLight(int n) {
  FLUSH();
  if (valid_light(n)) GL(glDisable(GL_LIGHT0 + n));
}

static void light_vector(int n, GLenum what, float a, float b, float c, float d) {
  FLUSH();
  if (!valid_light(n)) return;
  if (what == GL_POSITION) sync_modelview();  // GL keeps the position in eye coordinates
  const float v[4] = {a, b, c, d};
  GL(glLightfv(GL_LIGHT0 + n, what, v));
}

void zoLightAmbient(int n, float r, float g, float b) { light_vector(n, GL_AMBIENT, r, g, b, 1); }
void zoLightDiffuse(int n, float r, float g, float b) { light_vector(n, GL_DIFFUSE, r, g, b, 1); }
void zoLightSpecular(int n, float r, float g, float b) { light_vector(n, GL_SPECULAR, r, g, b, 1); }
void zoLightPosition(int n, float x, float y, float z, float w) { light_vector(n, GL_POSITION, x, y, z, w); }

void zoLightAttenuation(int n, float quadratic, float linear, float constant) {
  FLUSH();
  if (!valid_light(n)) return;
  GL(glLightf(GL_LIGHT0 + n, GL_CONSTANT_ATTENUATION, constant));
  GL(glLightf(GL_LIGHT0 + n, GL_LINEAR_ATTENUATION, linear));
  GL(glLightf(GL_LIGHT0 + n, GL_QUADRATIC_ATTENUATION, quadratic));
}

void zoMaterialShininess(float s) {
  FLUSH();
  GL(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, s));
}

static void material(GLenum what, float r, float g, float b, float a) {
  FLUSH();
  const float v[4] = {r, g, b, a};
  GL(glMaterialfv(GL_FRONT_AND_BACK, what, v));
}

void zoMaterialAmbient(float r, float g, float b) { material(GL_AMBIENT, r, g, b, 1); }
void zoMaterialDiffuse(float r, float g, float b, float a) { material(GL_DIFFUSE, r, g, b, a); }
void zoMaterialSpecular(float r, float g, float b) { material(GL_SPECULAR, r, g, b, 1); }
void zoMaterialEmission(float r, float g, float b) { material(GL_EMISSION, r, g, b, 1); }

void zoCullFace(int mode) {
  FLUSH();
  switch (mode) {
    case ZO_CULL_BACK:
    case ZO_CULL_FRONT:
      GL(glEnable(GL_CULL_FACE));
      POLL("zoCullFace");
      GL(glCullFace(mode == ZO_CULL_BACK ? GL_BACK : GL_FRONT));
      POLL("zoCullFace");
      break;
    case ZO_CULL_OFF:
      GL(glDisable(GL_CULL_FACE));
      POLL("zoCullFace");
      break;
    default:
      break;
  }
}

void zoMatrixMode(GLenum m) {
  GL(glMatrixMode(m));
  POLL("zoMatrixMode");
  // GL keeps its mode on an invalid token, and so does the layer.
  if (m == GL_MODELVIEW || m == GL_PROJECTION || m == GL_TEXTURE) modelview.mode = m;
}

static bool on_cpu() { return modelview.mode == GL_MODELVIEW; }

// The CPU stack changed: GL's copy is out of date.
static void changed() { modelview.gl_synced = false; }

// Multiplies the current matrix by `b`: the model-view matrix on the CPU,
// the others in GL (after drawing what was batched under them).
static void multiply_current(const float b[16]) {
  multiply(&modelview.top(), b);
  changed();
}

void zoPushMatrix() {
  if (on_cpu()) {
    // GL's limits and messages, for the stack it no longer holds.
    if (static_cast<int>(modelview.stack.size()) >= modelview.max_depth) {
      log_gl_error(__LINE__, "zoPushMatrix");
      return;
    }
    modelview.stack.push_back(modelview.top());
    return;
  }
  FLUSH();
  GL(glPushMatrix());
  POLL("zoPushMatrix");
}

void zoPopMatrix() {
  if (on_cpu()) {
    if (modelview.stack.size() <= 1) {
      log_gl_error(__LINE__, "zoPopMatrix");
      return;
    }
    modelview.stack.pop_back();
    changed();
    return;
  }
  FLUSH();
  GL(glPopMatrix());
  POLL("zoPopMatrix");
}

void zoLoadIdentity() {
  if (on_cpu()) {
    modelview.top() = kIdentity;
    changed();
    return;
  }
  FLUSH();
  GL(glLoadIdentity());
  POLL("zoLoadIdentity");
}

void zoMultMatrix(const float m[16]) {
  if (on_cpu()) return multiply_current(m);
  FLUSH();
  GL(glMultMatrixf(m));
  POLL("zoMultMatrix");
}

void zoOrtho(float left, float right, float bottom, float top, float near, float far) {
  if (on_cpu()) {
    const float w = right - left, h = top - bottom, d = far - near;
    const float m[16] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2 / d, 0,
                         -(right + left) / w, -(top + bottom) / h, -(far + near) / d, 1};
    return multiply_current(m);
  }
  FLUSH();
  GL(glOrtho(left, right, bottom, top, near, far));
  POLL("zoOrtho");
}

void zoFrustum(float left, float right, float bottom, float top, float near, float far) {
  if (on_cpu()) {
    const float w = right - left, h = top - bottom, d = far - near;
    const float m[16] = {2 * near / w, 0, 0, 0, 0, 2 * near / h, 0, 0, (right + left) / w, (top + bottom) / h,
                         -(far + near) / d, -1, 0, 0, -2 * far * near / d, 0};
    return multiply_current(m);
  }
  FLUSH();
  GL(glFrustum(left, right, bottom, top, near, far));
  POLL("zoFrustum");
}

void zoTranslate(float x, float y, float z) {
  if (on_cpu()) {
    float* m = modelview.top().m;
    for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    changed();
    return;
  }
  FLUSH();
  GL(glTranslatef(x, y, z));
  POLL("zoTranslate");
}

void zoRotate(float degrees, float x, float y, float z) {
  if (on_cpu()) {
    const float radians = static_cast<float>(zoRadians(static_cast<double>(degrees)));
    const float s = sinf(radians), c = cosf(radians);
    if (x == 0 && y == 0 && z != 0) {
      // About the z axis, the engine's only 2D rotation: two columns change.
      float* m = modelview.top().m;
      const float sz = z < 0 ? -s : s;
      for (int row = 0; row < 4; ++row) {
        const float a = m[row], b = m[4 + row];
        m[row] = a * c + b * sz;
        m[4 + row] = b * c - a * sz;
      }
      changed();
      return;
    }
    const float length = sqrtf(x * x + y * y + z * z);
    if (length == 0) return;  // GL leaves the matrix as it is
    x /= length, y /= length, z /= length;
    const float t = 1 - c;
    const float r[16] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
                         t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
                         t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
                         0,                 0,                 0,                 1};
    return multiply_current(r);
  }
  FLUSH();
  GL(glRotatef(degrees, x, y, z));
  POLL("zoRotate");
}

void zoScale(float x, float y, float z) {
  if (on_cpu()) {
    float* m = modelview.top().m;
    for (int row = 0; row < 4; ++row) {
      m[row] *= x;
      m[4 + row] *= y;
      m[8 + row] *= z;
    }
    changed();
    return;
  }
  FLUSH();
  GL(glScalef(x, y, z));
  POLL("zoScale");
}

void zoViewport(int x, int y, int width, int height) {
  FLUSH();
  GL(glViewport(x, y, width, height));
  POLL("zoViewport");
}

unsigned zoGenVertBuffer() {
  GLuint vb = 0;
  GL(glGenBuffers(1, &vb));
  POLL("zoGenVertBuffer");
  return vb;
}

void zoBindVertBuffer(unsigned vb) {
  FLUSH();
  if (vb == cache.bound_vertbuffer) return;
  GL(glBindBuffer(GL_ARRAY_BUFFER, vb));
  POLL("zoBindVertBuffer");
  cache.bound_vertbuffer = vb;
}

void zoDeleteVertBuffer(unsigned vb) {
  if (vb == cache.bound_vertbuffer) zoBindVertBuffer(0);
  GL(glDeleteBuffers(1, &vb));
  POLL("zoDeleteVertBuffer");
}

void zoStaticVertBufferData(long size, const void* data) {
  GL(glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW));
  POLL("zoStaticVertBufferData");
}

void zoVertexPointer(int size, GLenum type, int stride, const void* p) {
  FLUSH();
  GL(glVertexPointer(size, type, stride, p));
  POLL("zoVertexPointer");
}

void zoColorPointer(int size, GLenum type, int stride, const void* p) {
  FLUSH();
  GL(glColorPointer(size, type, stride, p));
  POLL("zoColorPointer");
}

void zoNormalPointer(GLenum type, int stride, const void* p) {
  FLUSH();
  GL(glNormalPointer(type, stride, p));
  POLL("zoNormalPointer");
}

void zoTexCoordPointer(int size, GLenum type, int stride, const void* p) {
  FLUSH();
  GL(glTexCoordPointer(size, type, stride, p));
  POLL("zoTexCoordPointer");
}

void zoDrawArrays(GLenum mode, int first, int count) {
  FLUSH();
  sync_modelview();
  ++draw_calls;
  GL(glDrawArrays(mode, first, count));
  POLL("zoDrawArrays");
}

void zoDrawElements(GLenum mode, int count, const unsigned short* indices) {
  FLUSH();
  sync_modelview();
  ++draw_calls;
  GL(glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices));
  POLL("zoDrawElements");
}

void zoDrawElements32(GLenum mode, int count, const unsigned* indices) {
  FLUSH();
  sync_modelview();
  ++draw_calls;
  GL(glDrawElements(mode, count, GL_UNSIGNED_INT, indices));
  POLL("zoDrawElements32");
}

unsigned zoGenFramebuffer() {
  GLuint fb = 0;
  GL(glGenFramebuffersEXT(1, &fb));
  POLL("zoGenFramebuffer");
  return fb;
}

void zoBindFramebuffer(unsigned fb) {
  if (fb == cache.bound_framebuffer) return;
  FLUSH();
  GL(glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb));
  POLL("zoBindFramebuffer");
  cache.bound_framebuffer = fb;
}

void zoDeleteFramebuffer(unsigned fb) {
  FLUSH();
  if (fb == cache.bound_framebuffer) zoBindFramebuffer(0);
  GL(glDeleteFramebuffersEXT(1, &fb));
  POLL("zoDeleteFramebuffer");
}

void zoFramebufferTexture(unsigned tex) {
  FLUSH();
  GL(glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0));
  POLL("zoFramebufferTexture");
}

bool zoFramebufferComplete() {
  return GL(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

unsigned zoBoundFramebuffer() { return cache.bound_framebuffer; }

void zoGetViewport(int out[4]) {
  GL(glGetIntegerv(GL_VIEWPORT, out));
  POLL("zoGetViewport");
}

int zoMaxTextureSize() {
  GLint max = 0;
  GL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max));
  POLL("zoMaxTextureSize");
  return max;
}
