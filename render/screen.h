// The window, the design screen and the world rectangle, and the mapping
// between them. Drawing into the window is set up by render/frame_setup.h.
#pragma once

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
// Shows the world rectangle given while a frame or a render target is
// drawn, keeping the one in force until zoRestoreShownWorldRect; one is
// kept, not a stack.
void zoShowWorldRect(float left, float bottom, float right, float top);
void zoRestoreShownWorldRect();
// Restores the start-of-process values; for tests.
void zoResetScreen();
