// The GL state layer: the cached switches and bindings, error polling, and
// the wrappers of GL's textures, buffers, blending, depth and framebuffers.
#include "render/gl.h"

#include <memory>

#include "base/util.h"
#include "object/object.h"
#include "render/gl_internal.h"

// Keeps a copy of GL's state in zo_gl_cache, so that most setters can return early when a call
// would change nothing. A setter that does change what drawing depends on runs FLUSH() first, so
// quads still waiting in the batch are drawn under the state they were added with, and only then
// calls GL and updates the cache. Some state, such as texturing, fog, lighting and the texture
// mode, is only recorded here and takes effect at the next draw. zoInitGLState has to run before
// the rest, because it brings GL and the cache into agreement.
static const char kGLFile[] = "render/gl.cpp";

// The entry with a null name ends the table, as in the tables below, so new names go before it.
const ZOEnumVal BlendMode_enum_vals[] = {
    {"normal", ZO_BLEND_NORMAL}, {"invert", ZO_BLEND_INVERT},     {"add", ZO_BLEND_ADD},
    {"subtract", ZO_BLEND_SUBTRACT}, {"color", ZO_BLEND_COLOR}, {"multiply", ZO_BLEND_MULTIPLY},
    {"off", ZO_BLEND_OFF},       {nullptr, 0}};
const ZOEnumVal TextureMode_enum_vals[] = {
    {"modulate", GL_MODULATE}, {"add", GL_ADD},         {"decal", GL_DECAL},
    {"blend", GL_BLEND},       {"replace", GL_REPLACE}, {nullptr, 0}};
// These values are GL's own constants, which the two filter setters hand to glTexParameteri
// unconverted. Neither filter reads mipmaps, which suits textures with a single level.
const ZOEnumVal TextureFilter_enum_vals[] = {{"linear", GL_LINEAR}, {"nearest", GL_NEAREST}, {nullptr, 0}};
const ZOEnumVal CullMode_enum_vals[] = {
    {"back", ZO_CULL_BACK}, {"front", ZO_CULL_FRONT}, {"off", ZO_CULL_OFF}, {nullptr, 0}};
const ZOEnumVal DrawMode_enum_vals[] = {
    {"points", GL_POINTS},       {"lines", GL_LINES},
    {"line_strip", GL_LINE_STRIP}, {"triangles", GL_TRIANGLES},
    {"triangle_strip", GL_TRIANGLE_STRIP}, {"triangle_fan", GL_TRIANGLE_FAN},
    {nullptr, 0}};

// State changed in GL behind this copy makes later setters return early when they should not, so
// changes go through the wrappers.
ZOGLCache zo_gl_cache;
long zo_gl_calls = 0;
// zoDraw adds one for each draw it issues, so a flushed batch counts once however many quads it
// holds.
long zo_draw_calls = 0;
static bool ready = false;

bool zoGLReady() { return ready; }

long zoGLCallCount() { return zo_gl_calls; }
long zoDrawCallCount() { return zo_draw_calls; }

// The first serial is 1, which leaves 0 free to mean unknown, as zoDraw uses it for the colour
// last given to GL.
unsigned zoNextSerial() {
  static unsigned serial = 0;
  return ++serial;
}

void zoGLLogError(const char* file, int line, const char* name) {
  zoLog("OpenGL error at %s:%d %s", file, line, name);
}

// Calls GL directly instead of using the wrappers, which would compare with a cache that may
// describe an earlier context and skip calls that are needed. Quads still pending are dropped by
// zoResetBatch, not drawn.
void zoInitGLState() {
  GL(glDisable(GL_BLEND));
  GL(glDisable(GL_DEPTH_TEST));
  GL(glDepthMask(GL_TRUE));
  GL(glDisable(GL_DITHER));
  GL(glDisable(GL_STENCIL_TEST));
  for (int a = 0; a < kZONumAttribs; ++a) GL(glDisableVertexAttribArray(a));
  GL(glDisable(GL_CULL_FACE));
  GL(glFrontFace(GL_CCW));
  // The wrappers here never select another texture unit, so each texture binding they make lands
  // on unit 0.
  GL(glActiveTexture(GL_TEXTURE0));
  GL(glBindTexture(GL_TEXTURE_2D, 0));
  GL(zoGLBindFramebuffer(ZO_GL_FRAMEBUFFER, 0));
  GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
  GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
  POLL("zoInitGLState");
  zo_gl_cache = ZOGLCache{};
  // Matches the glDisable(GL_BLEND) above. Were ZO_BLEND_NORMAL recorded instead, the first
  // request for it would return early and leave blending off.
  zo_gl_cache.blend_mode = ZO_BLEND_OFF;
  zo_gl_cache.texture_mode = ZO_TEXTURE_MODULATE;
  zo_gl_cache.depth_mask = true;
  zoResetBatch();
  zoResetDraw();
  zoResetPrograms();
  zoResetMatrices();
  zoResetShading();
  ready = true;
}

// A cached on/off switch: the GL call is made only when the state changes.
#define SWITCH(flag, enable_name, disable_name, on_call, off_call) \
  void enable_name() {                                             \
    if (zo_gl_cache.flag) return;                                  \
    FLUSH();                                                       \
    on_call;                                                       \
    POLL(#enable_name);                                            \
    zo_gl_cache.flag = true;                                       \
  }                                                                \
  void disable_name() {                                            \
    if (!zo_gl_cache.flag) return;                                 \
    FLUSH();                                                       \
    off_call;                                                      \
    POLL(#disable_name);                                           \
    zo_gl_cache.flag = false;                                      \
  }

// Switches the shaders read at the next draw: no GL call.
#define NO_CALL ((void)0)

// Even a switch without a GL call flushes before its flag changes, because the batch's draw reads
// these flags when it picks a program and its arrays.
SWITCH(texturing, zoEnableTexturing, zoDisableTexturing, NO_CALL, NO_CALL)
SWITCH(texture_coord_arrays, zoEnableTextureCoordArrays, zoDisableTextureCoordArrays,
       GL(glEnableVertexAttribArray(ZO_ATTRIB_TEXCOORD)), GL(glDisableVertexAttribArray(ZO_ATTRIB_TEXCOORD)))
SWITCH(depth_test, zoEnableDepthTest, zoDisableDepthTest,
       (GL(glEnable(GL_DEPTH_TEST)), zo_gl_cache.window_depth_clear = false), GL(glDisable(GL_DEPTH_TEST)))
SWITCH(depth_mask, zoEnableDepthMask, zoDisableDepthMask, GL(glDepthMask(GL_TRUE)), GL(glDepthMask(GL_FALSE)))
SWITCH(vertex_arrays, zoEnableVertexArrays, zoDisableVertexArrays,
       GL(glEnableVertexAttribArray(ZO_ATTRIB_POSITION)), GL(glDisableVertexAttribArray(ZO_ATTRIB_POSITION)))
SWITCH(color_arrays, zoEnableColorArrays, zoDisableColorArrays, GL(glEnableVertexAttribArray(ZO_ATTRIB_COLOR)),
       GL(glDisableVertexAttribArray(ZO_ATTRIB_COLOR)))
SWITCH(normal_arrays, zoEnableNormalArrays, zoDisableNormalArrays, GL(glEnableVertexAttribArray(ZO_ATTRIB_NORMAL)),
       GL(glDisableVertexAttribArray(ZO_ATTRIB_NORMAL)))
SWITCH(fog, zoEnableFog, zoDisableFog, NO_CALL, NO_CALL)
SWITCH(lighting, zoEnableLighting, zoDisableLighting, NO_CALL, NO_CALL)

void zoDisableTextures() {
  zoDisableTexturing();
  zoDisableTextureCoordArrays();
}

void zoTextureMode(ZOTextureMode mode) {
  if (mode == zo_gl_cache.texture_mode) return;
  FLUSH();
  // Written after the flush, so that pending quads still see the old mode.
  zo_gl_cache.texture_mode = mode;  // the shaders read it
}

// The filter is stored in the texture bound at the time, so bind the texture first. It is not
// cached: each call reaches GL.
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

// Returning before the flush when the texture is unchanged is what lets successive quads of one
// texture gather in a single batch.
void zoBindTexture(unsigned tex) {
  if (tex == zo_gl_cache.bound_texture) return;
  FLUSH();
  GL(glBindTexture(GL_TEXTURE_2D, tex));
  POLL("zoBindTexture");
  zo_gl_cache.bound_texture = tex;
}

// The new texture is still bound on return, ready for zoTexImage; a caller that was drawing with
// another one must bind that again.
unsigned zoGenTexture() {
  GLuint tex = 0;
  GL(glGenTextures(1, &tex));
  // The parameters belong to the texture, so it is bound for them, through
  // the cache.
  zoBindTexture(tex);
#ifndef KELVANE_GLES
  // A single level: the engine never uses mipmaps. (ES has neither the
  // parameters nor the need: a texture without mipmap filtering is complete
  // with one level.)
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0));
  GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
  GL(glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE));
#endif
  POLL("zoGenTexture");
  return tex;
}

void zoDeleteTexture(unsigned tex) {
  FLUSH();
  // GL may hand a deleted name out again. If the cache still held it, binding the new texture of
  // that name would be skipped.
  if (tex == zo_gl_cache.bound_texture) zoBindTexture(0);
  GL(glDeleteTextures(1, &tex));
  POLL("zoDeleteTexture");
}

// Replaces the image of the bound texture. Pixels are width x height words of 0xAARRGGBB without
// padding between rows; null allocates the storage and leaves its contents undefined.
void zoTexImage(int width, int height, const void* pixels) {
  FLUSH();
#ifdef KELVANE_GLES
  // ES uploads bytes in the order R, G, B, A only: each 0xAARRGGBB word
  // (bytes B, G, R, A in little-endian memory) has red and blue swapped.
  std::unique_ptr<uint32_t[]> rgba;
  if (pixels) {
    const size_t n = static_cast<size_t>(width) * height;
    rgba.reset(new uint32_t[n]);
    const uint32_t* p = static_cast<const uint32_t*>(pixels);
    // Alpha and green stay in place while red and blue trade places: 0xFF112233 becomes
    // 0xFF332211, which little-endian memory holds as 11 22 33 FF, that is R, G, B, A.
    for (size_t i = 0; i < n; ++i)
      rgba[i] = (p[i] & 0xff00ff00u) | (p[i] >> 16 & 0xffu) | (p[i] & 0xffu) << 16;
  }
  GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get()));
  // WebGL 1 draws a texture whose sides are not powers of two only if it
  // does not repeat.
  if ((width & (width - 1)) || (height & (height - 1))) {
    // A side that is a power of two has a single bit set, so 64 & 63 is 0, while 100 & 99 is 96
    // and leads here. The setting stays with the texture if it later gets another image.
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
  }
#else
  // This format and type read each pixel as a whole 0xAARRGGBB word, so no conversion is needed.
  GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels));
#endif
  POLL("zoTexImage");
}

void zoBlendMode(ZOBlendMode mode) {
  if (mode == zo_gl_cache.blend_mode) return;
  FLUSH();
  // Indexed by the mode, so the rows must keep the order of the ZOBlendMode values. The reverse
  // subtraction takes source x alpha from what is there: 0.4 at alpha 0.5 over 0.9 leaves 0.7. The
  // plain subtraction gives source minus destination, so white inverts the picture.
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
  // The range check also guards the table index: ZO_BLEND_OFF and values outside the range turn
  // blending off.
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

// Needs no flush, since the clear colour affects glClear and not the quads pending.
void zoClearColor(float r, float g, float b, float a) {
  GL(glClearColor(r, g, b, a));
  POLL("zoClearColor");
}

void zoClear(bool color, bool depth) {
  FLUSH();
  const bool window = zo_gl_cache.bound_framebuffer == 0;
  // With the depth test off GL writes no depth, so a window depth buffer once cleared stays clear
  // until zoEnableDepthTest or zoForgetWindowDepth drops the flag. Frames drawn without depth
  // testing thus pay for one depth clear, not one each. Other framebuffers are not tracked and get
  // the clear asked for.
  if (window && zo_gl_cache.window_depth_clear) depth = false;
  GL(glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0)));
  // A clear through a masked depth buffer writes nothing to it.
  if (window && depth) zo_gl_cache.window_depth_clear = !zo_gl_cache.depth_test && zo_gl_cache.depth_mask;
  POLL("zoClear");
}

void zoForgetWindowDepth() { zo_gl_cache.window_depth_clear = false; }

// Front faces are the counter-clockwise ones, as zoInitGLState sets. An unknown mode leaves
// culling as it was.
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

// Binding is bookkeeping: the pointer wrappers note the buffer, and a draw
// binds it in GL when it points the attributes there.
void zoBindVertBuffer(unsigned vb) {
  FLUSH();
  zo_gl_cache.bound_vertbuffer = vb;
}

void zoDeleteVertBuffer(unsigned vb) {
  FLUSH();
  if (vb == zo_gl_cache.bound_vertbuffer) zoBindVertBuffer(0);
  // Drops the remembered binding and attribute set-ups of this buffer. A new buffer could get the
  // same name, and zoDraw would then take its attributes as already pointed.
  zoForgetVertBuffer(vb);
  GL(glDeleteBuffers(1, &vb));
  POLL("zoDeleteVertBuffer");
}

void zoStaticVertBufferData(long size, const void* data) {
  FLUSH();
  // zoBindVertBuffer only records the buffer, so it has to be bound in GL here before the upload.
  zoGLBindArrayBuffer(zo_gl_cache.bound_vertbuffer);
  GL(glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW));
  POLL("zoStaticVertBufferData");
}

unsigned zoGenFramebuffer() {
  GLuint fb = 0;
  GL(zoGLGenFramebuffers(1, &fb));
  POLL("zoGenFramebuffer");
  return fb;
}

void zoBindFramebuffer(unsigned fb) {
  if (fb == zo_gl_cache.bound_framebuffer) return;
  FLUSH();
  GL(zoGLBindFramebuffer(ZO_GL_FRAMEBUFFER, fb));
  POLL("zoBindFramebuffer");
  zo_gl_cache.bound_framebuffer = fb;
}

void zoDeleteFramebuffer(unsigned fb) {
  FLUSH();
  // Falls back to the window's framebuffer through the cache, so that the cache does not keep a
  // deleted name.
  if (fb == zo_gl_cache.bound_framebuffer) zoBindFramebuffer(0);
  GL(zoGLDeleteFramebuffers(1, &fb));
  POLL("zoDeleteFramebuffer");
}

// Attaches to the framebuffer bound at the time, so zoBindFramebuffer comes first.
void zoFramebufferTexture(unsigned tex) {
  FLUSH();
  GL(zoGLFramebufferTexture2D(ZO_GL_FRAMEBUFFER, ZO_GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0));
  POLL("zoFramebufferTexture");
}

bool zoFramebufferComplete() {
  return GL(zoGLCheckFramebufferStatus(ZO_GL_FRAMEBUFFER)) == ZO_GL_FRAMEBUFFER_COMPLETE;
}

unsigned zoBoundFramebuffer() { return zo_gl_cache.bound_framebuffer; }

// The viewport is not in the cache, so it is read from GL, as x, y, width and height.
void zoGetViewport(int out[4]) {
  GL(glGetIntegerv(GL_VIEWPORT, out));
  POLL("zoGetViewport");
}

int zoMaxTextureSize() {
  // Stays 0 if the query fails.
  GLint max = 0;
  GL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max));
  POLL("zoMaxTextureSize");
  return max;
}
