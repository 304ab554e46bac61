// The window, the design screen and the world rectangle, and the mapping
// between them.
#pragma once

#include <lua.hpp>

enum ZODisplayOrientation { ZO_PORTRAIT = 0, ZO_LANDSCAPE = 1 };

// Window size in pixels; also resets the drawn part to the whole window.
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
// window) to the window's aspect ratio.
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

int zo_SetViewPort(lua_State* L);
int zo_SetDesignScreenSize(lua_State* L);
int zo_SetLetterBox(lua_State* L);
int zo_SetOrientation(lua_State* L);
