// Every GL call the engine makes while drawing goes through these wrappers,
// the engine's vocabulary for drawing. Underneath they drive the
// programmable pipeline, the same on the desktop's OpenGL 2 and on OpenGL ES
// 2.0 / WebGL (render/gl_flavour.h holds the few differences): the state
// GL's fixed pipeline used to keep (the three matrix stacks, the colour,
// texturing and its mode, lights, material, fog, the vertex arrays and where
// they point) is kept here on the CPU, and each draw uses the engine's
// shader program for the switches in force and uploads only the uniforms
// that changed since that program last drew (render/shader_program.cpp).
// Arrays in client memory are streamed into a buffer at the draw.
//
// The switches and bindings that change most often are cached, so asking for
// the state already in force does nothing; the wrappers that call GL poll
// its error flag once and log a pending error, never stopping the engine.
//
// Textured quads are drawn in batches (zoDrawTexturedQuad): each quad is
// transformed when it is added and the batch is drawn in one call when
// anything that would change how it looks happens. Every wrapper below that
// changes state, binds, deletes or draws draws a pending batch first, so code
// that draws through these wrappers never sees a batch at all. The only
// wrappers that do not are those that cannot change how a pending batch
// looks: zoClearColor (zoClear flushes), the zoGen* (what they bind goes
// through a wrapper that flushes), zoForgetWindowDepth and the getters.
// Code that calls GL directly must call zoFlushBatch first.
#pragma once

#include "render/gl_flavour.h"

#include <cstdint>

enum ZOBlendMode {
  ZO_BLEND_NORMAL = 0,
  ZO_BLEND_INVERT = 1,
  ZO_BLEND_ADD = 2,
  ZO_BLEND_SUBTRACT = 3,
  ZO_BLEND_COLOR = 4,
  ZO_BLEND_MULTIPLY = 5,
  ZO_BLEND_OFF = 6,
};

enum ZOTextureMode {
  ZO_TEXTURE_MODULATE = GL_MODULATE,
  ZO_TEXTURE_ADD = GL_ADD,
  ZO_TEXTURE_DECAL = GL_DECAL,
  ZO_TEXTURE_BLEND = GL_BLEND,
  ZO_TEXTURE_REPLACE = GL_REPLACE,
};

enum ZOTextureFilter { ZO_FILTER_LINEAR = GL_LINEAR, ZO_FILTER_NEAREST = GL_NEAREST };

enum ZOCullMode { ZO_CULL_BACK = 0, ZO_CULL_FRONT = 1, ZO_CULL_OFF = 2 };

enum ZODrawMode {
  ZO_DRAW_POINTS = GL_POINTS,
  ZO_DRAW_LINES = GL_LINES,
  ZO_DRAW_LINE_STRIP = GL_LINE_STRIP,
  ZO_DRAW_TRIANGLES = GL_TRIANGLES,
  ZO_DRAW_TRIANGLE_STRIP = GL_TRIANGLE_STRIP,
  ZO_DRAW_TRIANGLE_FAN = GL_TRIANGLE_FAN,
};

enum ZODepthFunc : GLenum {};
enum ZOMatrixMode : GLenum {
  ZO_MODELVIEW = GL_MODELVIEW,
  ZO_PROJECTION = GL_PROJECTION,
  ZO_TEXTURE = GL_TEXTURE,
};
enum ZOVertDataType : GLenum {
  ZO_FLOAT = GL_FLOAT,
  ZO_SHORT = GL_SHORT,
  ZO_BYTE = GL_BYTE,
  ZO_UNSIGNED_BYTE = GL_UNSIGNED_BYTE,
};
enum ZOFogMode : GLenum {};

// Script names of the enumerations, for enum fields.
struct ZOEnumVal;
extern const ZOEnumVal BlendMode_enum_vals[];
extern const ZOEnumVal TextureMode_enum_vals[];
extern const ZOEnumVal TextureFilter_enum_vals[];
extern const ZOEnumVal CullMode_enum_vals[];
extern const ZOEnumVal DrawMode_enum_vals[];

// Puts the current context into the state the cache assumes.
void zoInitGLState();
// True once zoInitGLState has run: before that there may be no context, and
// script entries that draw do nothing.
bool zoGLReady();
// GL calls the layer has made, for tests and benchmarks.
long zoGLCallCount();
// Draw calls (arrays, elements and batches) made so far, for the frame overlay.
long zoDrawCallCount();

// Adds one textured quad, corners (x, y) in the current model-view
// coordinates and texture corners (s, t) in 1/8192 units, in the order of a
// triangle fan, with the colour in force (zoColor), to the batch of quads
// drawn from `texture`; binds the texture and enables texturing.
void zoDrawTexturedQuad(unsigned texture, const float xy[8], const int16_t st[8]);
// Draws the pending quads now, if there are any.
void zoFlushBatch();
// Batches drawn so far, for tests and benchmarks.
long zoBatchDrawCount();
// The top of the model-view stack, column-major.
void zoGetModelViewMatrix(float out[16]);

void zoEnableTexturing();
void zoDisableTexturing();
void zoEnableTextureCoordArrays();
void zoDisableTextureCoordArrays();
void zoEnableDepthTest();
void zoDisableDepthTest();
void zoEnableDepthMask();
void zoDisableDepthMask();
void zoEnableVertexArrays();
void zoDisableVertexArrays();
void zoEnableColorArrays();
void zoDisableColorArrays();
void zoEnableNormalArrays();
void zoDisableNormalArrays();
void zoEnableFog();
void zoDisableFog();
void zoEnableLighting();
void zoDisableLighting();
// Texturing and texture-coordinate arrays off: every untextured draw.
void zoDisableTextures();

void zoTextureMode(ZOTextureMode mode);
void zoTextureMinFilter(ZOTextureFilter f);
void zoTextureMagFilter(ZOTextureFilter f);
void zoBindTexture(unsigned tex);
unsigned zoGenTexture();
void zoDeleteTexture(unsigned tex);
// Pixels are 32-bit words 0xAARRGGBB; null reserves an uninitialised image.
void zoTexImage(int width, int height, const void* pixels);

void zoBlendMode(ZOBlendMode mode);
void zoDepthFunc(GLenum f);

void zoFogColor(float r, float g, float b);
void zoFogStart(float d);
void zoFogEnd(float d);
void zoFogMode(GLenum m);

void zoClearColor(float r, float g, float b, float a);
// Clears the bound framebuffer. A depth clear of the window is skipped while
// its depth buffer is known to hold the clear value already (nothing drew
// with the depth test on since the last one).
void zoClear(bool color, bool depth);
// The window's buffers were made anew (opened, resized): their depth is
// unknown, and the next depth clear really clears.
void zoForgetWindowDepth();
void zoColor(float r, float g, float b, float a);

// Lights 0 to 7: a fixed number everywhere (the shaders' arrays), which the
// warning for a light beyond them reports.
void zoEnableLight(int n);
void zoDisableLight(int n);
void zoLightAmbient(int n, float r, float g, float b);
void zoLightDiffuse(int n, float r, float g, float b);
void zoLightSpecular(int n, float r, float g, float b);
void zoLightPosition(int n, float x, float y, float z, float w);
// Note the order: quadratic, linear, constant.
void zoLightAttenuation(int n, float quadratic, float linear, float constant);
void zoMaterialShininess(float s);
void zoMaterialAmbient(float r, float g, float b);
void zoMaterialDiffuse(float r, float g, float b, float a);
void zoMaterialSpecular(float r, float g, float b);
void zoMaterialEmission(float r, float g, float b);

void zoCullFace(int mode);

void zoMatrixMode(GLenum m);
void zoPushMatrix();
void zoPopMatrix();
void zoLoadIdentity();
// Column-major, as GL takes it.
void zoMultMatrix(const float m[16]);
void zoOrtho(float left, float right, float bottom, float top, float near, float far);
void zoFrustum(float left, float right, float bottom, float top, float near, float far);
void zoTranslate(float x, float y, float z);
void zoRotate(float degrees, float x, float y, float z);
void zoScale(float x, float y, float z);
void zoViewport(int x, int y, int width, int height);

unsigned zoGenVertBuffer();
void zoBindVertBuffer(unsigned vb);
void zoDeleteVertBuffer(unsigned vb);
void zoStaticVertBufferData(long size, const void* data);

void zoVertexPointer(int size, GLenum type, int stride, const void* p);
void zoColorPointer(int size, GLenum type, int stride, const void* p);
void zoNormalPointer(GLenum type, int stride, const void* p);
void zoTexCoordPointer(int size, GLenum type, int stride, const void* p);
void zoDrawArrays(GLenum mode, int first, int count);
void zoDrawElements(GLenum mode, int count, const unsigned short* indices);
// On OpenGL ES 2.0 32-bit indices need OES_element_index_uint (WebGL 1 has
// it as an extension, which emscripten enables with the context).
void zoDrawElements32(GLenum mode, int count, const unsigned* indices);

unsigned zoGenFramebuffer();
void zoBindFramebuffer(unsigned fb);
void zoDeleteFramebuffer(unsigned fb);
void zoFramebufferTexture(unsigned tex);
bool zoFramebufferComplete();
// The framebuffer bound now (0: the window's).
unsigned zoBoundFramebuffer();
// The GL viewport in force: x, y, width, height.
void zoGetViewport(int out[4]);
// The largest texture side the GL takes.
int zoMaxTextureSize();
