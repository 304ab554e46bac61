// The window, the design screen and the world rectangle, and the mapping
// between them.
#pragma once

#include <lua.hpp>

#include "render/gl.h"

struct ZOColor {
  float r = 1, g = 1, b = 1, a = 1;
  ZOColor() = default;
  ZOColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

enum ZODisplayOrientation { ZO_PORTRAIT = 0, ZO_LANDSCAPE = 1 };

// Window size in pixels; also resets the drawn part to the whole window,
// unless the window has no pixels: the drawn part (and with it the mapping
// from window pixels to the world) is then left as it was.
void zoSetScreenSize(int w, int h);
void zoResizeScreen(int w, int h);
void zoGetScreenSize(int* w, int* h);
void zoGetScreenViewport(int* x, int* y, int* w, int* h);
void zoGetDesignScreenSize(float* w, float* h);
void zoSetDesignScreenSize(float w, float h);
void zoSetViewPort(float left, float bottom, float right, float top);
void zoSetLetterBox(bool letterbox);
bool zoGetLetterBox();
// Fits the shown world rectangle (or, letter-boxed, the drawn part of the
// window) to the window's aspect ratio; does nothing for a window without
// pixels.
void zoAdjustViewportAspectRatio();
void zoSetDisplayOrientation(ZODisplayOrientation o);
ZODisplayOrientation zoGetDisplayOrientation();
// World units per design pixel.
float zoGetPixelWidth();
float zoGetPixelHeight();
// Window pixel (origin top-left, y down) to world coordinate.
float zoGetViewPortX(float px);
float zoGetViewPortY(float py);
float zoGetViewPortLeftEdge();
float zoGetViewPortRightEdge();
float zoGetViewPortBottomEdge();
float zoGetViewPortTopEdge();
// Restores the start-of-process values; for tests.
void zoResetScreen();

// Binds the window's framebuffer, clears it and sets the projection for the
// shown world rectangle. Needs a current GL context.
void zoInitGraphics();
// Sets up drawing into the window rectangle (vx, vy, vw, vh) showing the
// world rectangle given; clears the colour buffer when `clear_color` is not
// null and the depth buffer when `clear_depth`. Empties the drawing stacks.
void zoPrepareForRendering(int vx, int vy, int vw, int vh, float left, float bottom, float right, float top,
                           const ZOColor* clear_color, bool clear_depth);
// Restores the shown world rectangle saved by zoPrepareForRendering.
void zoFinishRendering();
void zoPushPerspective(float near, float origin, float far, float vanish_x, float vanish_y);
void zoPopPerspective();

// The drawing stacks. Tints multiply with the one in force; blend and texture
// modes replace it. Pops on an empty stack do nothing.
void zoPushTint(float r, float g, float b, float a);
void zoPopTint();
void zoPeekTint(ZOColor* out);
// Sets the GL colour to the tint in force again (after per-vertex colours).
void zoRestoreTint();
void zoPushBlendMode(ZOBlendMode mode);
void zoPopBlendMode();
void zoPushTextureMode(ZOTextureMode mode);
void zoPopTextureMode();

// Immediate drawing with the current tint, blend mode and matrix.
void zoDrawUnitSquare();
void zoDrawUnitCircle();
void zoDrawRect(float x1, float y1, float x2, float y2);
void zoDrawEllipse(float x, float y, float rx, float ry);
void zoDrawPoly(const float* xy, int n);
void zoDrawLineStrip(const float* xy, int n);

int zo_SetViewPort(lua_State* L);
int zo_SetDesignScreenSize(lua_State* L);
int zo_SetLetterBox(lua_State* L);
int zo_SetOrientation(lua_State* L);
int zo_PushTint(lua_State* L);
int zo_PopTint(lua_State* L);
int zo_PushMatrix(lua_State* L);
int zo_PopMatrix(lua_State* L);
int zo_DrawUnitSquare(lua_State* L);
int zo_DrawUnitCircle(lua_State* L);
int zo_DrawRect(lua_State* L);
int zo_DrawEllipse(lua_State* L);
