// The one place where the desktop's OpenGL 2 and the browser's OpenGL ES 2.0
// (WebGL) differ for the GL layer: which header declares GL, the tokens ES
// lacks but the engine's vocabulary names, and the framebuffer entry points
// (the EXT extension on the desktop, core on ES). Everything else in render/
// is written once against the subset both share: shaders in the common
// dialect of GLSL 1.10 and GLSL ES 1.00, generic vertex attributes, buffers
// for every array (WebGL reads no client memory).
//
// KELVANE_GLES is set when building with emscripten, or by hand to check
// that the layer still compiles against the ES headers.
#pragma once

#if defined(__EMSCRIPTEN__) && !defined(KELVANE_GLES)
#define KELVANE_GLES 1
#endif

#ifdef KELVANE_GLES
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Tokens of the desktop's fixed pipeline that remain the values of the
// engine's enumerations (texture modes, matrix modes); ES never sees them,
// the layer interprets them itself.
#define GL_MODULATE 0x2100
#define GL_DECAL 0x2101
#define GL_ADD 0x0104
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701

#define ZO_GL_FRAMEBUFFER GL_FRAMEBUFFER
#define ZO_GL_COLOR_ATTACHMENT0 GL_COLOR_ATTACHMENT0
#define ZO_GL_FRAMEBUFFER_COMPLETE GL_FRAMEBUFFER_COMPLETE
#define zoGLGenFramebuffers glGenFramebuffers
#define zoGLBindFramebuffer glBindFramebuffer
#define zoGLDeleteFramebuffers glDeleteFramebuffers
#define zoGLFramebufferTexture2D glFramebufferTexture2D
#define zoGLCheckFramebufferStatus glCheckFramebufferStatus
#else
#include <GL/glew.h>

#define ZO_GL_FRAMEBUFFER GL_FRAMEBUFFER_EXT
#define ZO_GL_COLOR_ATTACHMENT0 GL_COLOR_ATTACHMENT0_EXT
#define ZO_GL_FRAMEBUFFER_COMPLETE GL_FRAMEBUFFER_COMPLETE_EXT
#define zoGLGenFramebuffers glGenFramebuffersEXT
#define zoGLBindFramebuffer glBindFramebufferEXT
#define zoGLDeleteFramebuffers glDeleteFramebuffersEXT
#define zoGLFramebufferTexture2D glFramebufferTexture2DEXT
#define zoGLCheckFramebufferStatus glCheckFramebufferStatusEXT
#endif
