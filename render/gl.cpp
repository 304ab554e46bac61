// The GL state layer: the cached switches and bindings, error polling, and
// the wrappers of GL's textures, buffers, lights and framebuffers.
#include "render/gl.h"

#include "base/util.h"
#include "object/object.h"
#include "render/gl_internal.h"

static const char kGLFile[] = "render/gl.cpp";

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

ZOGLCache zo_gl_cache;
long zo_gl_calls = 0;
long zo_draw_calls = 0;
static bool ready = false;

bool zoGLReady() { return ready; }

long zoGLCallCount() { return zo_gl_calls; }
long zoDrawCallCount() { return zo_draw_calls; }

void zoGLLogError(const char* file, int line, const char* name) {
  zoLog("OpenGL error at %s:%d %s", file, line, name);
}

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
  zo_gl_calls += 25;
  POLL("zoInitGLState");
  zo_gl_cache = ZOGLCache{};
  zo_gl_cache.blend_mode = ZO_BLEND_OFF;
  zo_gl_cache.texture_mode = ZO_TEXTURE_MODULATE;
  zo_gl_cache.depth_mask = true;
  zoResetBatch();
  zoResetModelView(depth);
  ready = true;
}

// A cached on/off switch: the GL call is made only when the state changes.
#define SWITCH(flag, enable_name, disable_name, on_call, off_call) \
  void enable_name() {                                             \
    if (zo_gl_cache.flag) return;                                        \
    FLUSH();                                                       \
    GL(on_call);                                                   \
    POLL(#enable_name);                                            \
    zo_gl_cache.flag = true;                                             \
  }                                                                \
  void disable_name() {                                            \
    if (!zo_gl_cache.flag) return;                                       \
    FLUSH();                                                       \
    GL(off_call);                                                  \
    POLL(#disable_name);                                           \
    zo_gl_cache.flag = false;                                            \
  }

SWITCH(texturing, zoEnableTexturing, zoDisableTexturing, glEnable(GL_TEXTURE_2D), glDisable(GL_TEXTURE_2D))
SWITCH(texture_coord_arrays, zoEnableTextureCoordArrays, zoDisableTextureCoordArrays,
       glEnableClientState(GL_TEXTURE_COORD_ARRAY), glDisableClientState(GL_TEXTURE_COORD_ARRAY))
SWITCH(depth_test, zoEnableDepthTest, zoDisableDepthTest, (glEnable(GL_DEPTH_TEST), zo_gl_cache.window_depth_clear = false),
       glDisable(GL_DEPTH_TEST))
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
  if (mode == zo_gl_cache.texture_mode) return;
  FLUSH();
  GL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode));
  POLL("zoTextureMode");
  zo_gl_cache.texture_mode = mode;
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
  if (tex == zo_gl_cache.bound_texture) return;
  FLUSH();
  GL(glBindTexture(GL_TEXTURE_2D, tex));
  POLL("zoBindTexture");
  zo_gl_cache.bound_texture = tex;
}

unsigned zoGenTexture() {
  GLuint tex = 0;
  GL(glGenTextures(1, &tex));
  // A single level: the engine never uses mipmaps. The parameters belong to
  // the texture, so it is bound for them, through the zo_gl_cache.
  zoBindTexture(tex);
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0));
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
  GL(glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE));
  POLL("zoGenTexture");
  return tex;
}

void zoDeleteTexture(unsigned tex) {
  FLUSH();
  if (tex == zo_gl_cache.bound_texture) zoBindTexture(0);
  GL(glDeleteTextures(1, &tex));
  POLL("zoDeleteTexture");
}

void zoTexImage(int width, int height, const void* pixels) {
  FLUSH();
  GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels));
  POLL("zoTexImage");
}

void zoBlendMode(ZOBlendMode mode) {
  if (mode == zo_gl_cache.blend_mode) return;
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
  zo_gl_cache.blend_mode = mode;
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
  const bool window = zo_gl_cache.bound_framebuffer == 0;
  if (window && zo_gl_cache.window_depth_clear) depth = false;
  GL(glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0)));
  // A clear through a masked depth buffer writes nothing to it.
  if (window && depth) zo_gl_cache.window_depth_clear = !zo_gl_cache.depth_test && zo_gl_cache.depth_mask;
  POLL("zoClear");
}

void zoForgetWindowDepth() { zo_gl_cache.window_depth_clear = false; }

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
  if (what == GL_POSITION) zoSyncModelView();  // GL keeps the position in eye coordinates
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
  if (vb == zo_gl_cache.bound_vertbuffer) return;
  GL(glBindBuffer(GL_ARRAY_BUFFER, vb));
  POLL("zoBindVertBuffer");
  zo_gl_cache.bound_vertbuffer = vb;
}

void zoDeleteVertBuffer(unsigned vb) {
  if (vb == zo_gl_cache.bound_vertbuffer) zoBindVertBuffer(0);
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
  zoSyncModelView();
  ++zo_draw_calls;
  GL(glDrawArrays(mode, first, count));
  POLL("zoDrawArrays");
}

void zoDrawElements(GLenum mode, int count, const unsigned short* indices) {
  FLUSH();
  zoSyncModelView();
  ++zo_draw_calls;
  GL(glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices));
  POLL("zoDrawElements");
}

void zoDrawElements32(GLenum mode, int count, const unsigned* indices) {
  FLUSH();
  zoSyncModelView();
  ++zo_draw_calls;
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
  if (fb == zo_gl_cache.bound_framebuffer) return;
  FLUSH();
  GL(glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb));
  POLL("zoBindFramebuffer");
  zo_gl_cache.bound_framebuffer = fb;
}

void zoDeleteFramebuffer(unsigned fb) {
  FLUSH();
  if (fb == zo_gl_cache.bound_framebuffer) zoBindFramebuffer(0);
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

unsigned zoBoundFramebuffer() { return zo_gl_cache.bound_framebuffer; }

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
