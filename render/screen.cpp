// The window, the design screen and the world rectangle they show, as one
// record, and the mapping from window pixels to the world.
#include "render/screen.h"

namespace {
// Width and height are stored beside the edges, so edges must be changed through set() to keep
// them in step.
struct Rect {
  float left, bottom, right, top, width, height;
  void set(float l, float b, float r, float t) {
    left = l, bottom = b, right = r, top = t;
    width = r - l;
    height = t - b;
  }
};

struct Screen {
  int width = 480, height = 320;
  int viewport_x = 0, viewport_y = 0, viewport_width = 480, viewport_height = 320;
  float design_width = 960, design_height = 640;
  // The rectangle the game asked for; viewport is the one shown, after widening or
  // zoShowWorldRect, and orig_viewport is the copy that zoRestoreShownWorldRect puts back.
  Rect design_viewport{-1, -1, 1, 1, 2, 2};
  Rect viewport{-1, -1, 1, 1, 2, 2};
  Rect orig_viewport{-1, -1, 1, 1, 2, 2};
  // World units to one unit of the design screen, not to a window pixel.
  float pixel_width = 2.0f / 960, pixel_height = 2.0f / 640;
  ZODisplayOrientation orientation = ZO_LANDSCAPE;
  bool letterbox = false;
};
}  // namespace

static Screen screen;

void zoResetScreen() { screen = Screen(); }

void zoSetScreenSize(int w, int h) {
  screen.width = w;
  screen.height = h;
  // A window without pixels (a minimised one) has no mapping from its
  // pixels to the world: the drawn part stays the last window's, so pointer
  // positions stay finite until the window has a size again.
  if (w <= 0 || h <= 0) return;
  // The drawn part becomes the whole window, which removes any letterbox bars until
  // zoAdjustViewportAspectRatio works them out again.
  screen.viewport_x = screen.viewport_y = 0;
  screen.viewport_width = w;
  screen.viewport_height = h;
}

void zoResizeScreen(int w, int h) { zoSetScreenSize(w, h); }

void zoGetScreenSize(int* w, int* h) {
  *w = screen.width;
  *h = screen.height;
}

void zoGetScreenViewport(int* x, int* y, int* w, int* h) {
  *x = screen.viewport_x;
  *y = screen.viewport_y;
  *w = screen.viewport_width;
  *h = screen.viewport_height;
}

void zoGetDesignScreenSize(float* w, float* h) {
  *w = screen.design_width;
  *h = screen.design_height;
}

// Uses the world rectangle shown at the time of the call. Neither size may be zero, as both are
// divisors here and in the aspect fit.
void zoSetDesignScreenSize(float w, float h) {
  screen.design_width = w;
  screen.design_height = h;
  screen.pixel_width = screen.viewport.width / w;
  screen.pixel_height = screen.viewport.height / h;
}

void zoSetViewPort(float left, float bottom, float right, float top) {
  screen.design_viewport.set(left, bottom, right, top);
  // Drops any earlier widening; the next zoAdjustViewportAspectRatio fits the new rectangle to the
  // window.
  screen.viewport = screen.design_viewport;
  screen.pixel_width = (right - left) / screen.design_width;
  screen.pixel_height = (top - bottom) / screen.design_height;
}

// Takes effect at the next zoAdjustViewportAspectRatio, not at once.
void zoSetLetterBox(bool letterbox) { screen.letterbox = letterbox; }
bool zoGetLetterBox() { return screen.letterbox; }

// With letterbox on, the world rectangle stays and the drawn part of the window shrinks; with it
// off, the drawn part is left alone and the world rectangle widens along one axis.
void zoAdjustViewportAspectRatio() {
  // Nothing to fit to a window without pixels: the last fit stays.
  if (screen.width <= 0 || screen.height <= 0) return;
  const float sw = screen.width, sh = screen.height;
  const float dw = screen.design_width, dh = screen.design_height;
  // Corrections of at most 1% per side are not worth a bar or a widening.
  const float threshold = 0.01f;
  if (screen.letterbox) {
    // The bar on each side as a fraction of the window. For a 960x640 design in a 1200x640 window
    // bx is 240 / 2400 = 0.1, giving bars of 120 pixels and a drawn width of 960. At most one of
    // bx and by is positive.
    float bx = (sw - dw * (sh / dh)) / (2 * sw);
    float by = (sh - dh * (sw / dw)) / (2 * sh);
    if (bx > threshold) {
      screen.viewport_x = static_cast<int>(sw * bx);
      screen.viewport_y = 0;
      screen.viewport_width = screen.width - static_cast<int>(2 * sw * bx);
      screen.viewport_height = screen.height;
    } else {
      screen.viewport_x = 0;
      screen.viewport_width = screen.width;
      if (by > threshold) {
        // Rounded once and taken off twice, so the top and bottom bars are equal.
        int bar = static_cast<int>(sh * by);
        screen.viewport_y = bar;
        screen.viewport_height = screen.height - 2 * bar;
      } else {
        screen.viewport_y = 0;
        screen.viewport_height = screen.height;
      }
    }
    return;
  }
  // Starts from the rectangle asked for, not the one shown, so repeated calls do not widen it
  // further and further.
  const Rect& d = screen.design_viewport;
  // The extra on each side as a fraction of the design's fitted size: in the same 1200x640 window
  // ex is 240 / 1920 = 0.125, so -1..1 becomes -1.25..1.25.
  float ex = (sw - dw * (sh / dh)) / (2 * dw * (sh / dh));
  float ey = (sh - dh * (sw / dw)) / (2 * dh * (sw / dw));
  if (ex > threshold) {
    screen.viewport.set(d.left - d.width * ex, d.bottom, d.right + d.width * ex, d.top);
  } else if (ey > threshold) {
    screen.viewport.set(d.left, d.bottom - d.height * ey, d.right, d.top + d.height * ey);
  } else {
    screen.viewport.set(d.left, d.bottom, d.right, d.top);
  }
}

void zoSetDisplayOrientation(ZODisplayOrientation o) { screen.orientation = o; }
ZODisplayOrientation zoGetDisplayOrientation() { return screen.orientation; }
float zoGetPixelWidth() { return screen.pixel_width; }
float zoGetPixelHeight() { return screen.pixel_height; }

// Pixels inside a bar map beyond the world's edges: with a bar of 120 and a drawn width of 960
// over -1..1, pixel 120 gives -1 and pixel 0 gives -1.25.
float zoGetViewPortX(float px) {
  return (px - screen.viewport_x) / screen.viewport_width * screen.viewport.width +
         screen.viewport.left;
}

float zoGetViewPortY(float py) {
  // Window pixels count down from the top while world y grows upwards, hence the subtraction from
  // the top edge.
  return screen.viewport.top -
         (py - screen.viewport_y) / screen.viewport_height * screen.viewport.height;
}

float zoGetViewPortLeftEdge() { return screen.viewport.left; }
float zoGetViewPortRightEdge() { return screen.viewport.right; }
float zoGetViewPortBottomEdge() { return screen.viewport.bottom; }
float zoGetViewPortTopEdge() { return screen.viewport.top; }

// Only one rectangle is saved, so a second call before zoRestoreShownWorldRect loses the first.
// The edges and the pixel mapping follow the new rectangle meanwhile; the pixel sizes do not.
void zoShowWorldRect(float left, float bottom, float right, float top) {
  screen.orig_viewport = screen.viewport;
  screen.viewport.set(left, bottom, right, top);
}

void zoRestoreShownWorldRect() { screen.viewport = screen.orig_viewport; }
