// Immediate drawing of unit shapes, rectangles, ellipses, polygons and line
// strips from vertices in client memory.
#include "render/immediate_draw.h"

#include <cmath>

#include "render/gl.h"
#include "render/gl_flavour.h"

// Stride 0 means tightly packed, so xy must hold 2 * n floats. The layer streams client memory at
// the draw, so an array local to the caller, as in zoDrawRect, lives long enough.
static void draw_client_array(GLenum mode, const float* xy, int n) {
  zoDisableTextures();
  // With another buffer bound, the pointer below would be taken as an offset into it.
  zoBindVertBuffer(0);
  zoVertexPointer(2, GL_FLOAT, 0, xy);
  zoDrawArrays(mode, 0, n);
}

void zoDrawUnitSquare() {
  static const float square[] = {-0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f};
  draw_client_array(GL_TRIANGLE_FAN, square, 4);
}

void zoDrawUnitCircle() {
  static float circle[256];
  static bool made = false;
  // Filled on the first call only. Point k = 32 has theta = pi / 2, giving (0, 1).
  if (!made) {
    for (int k = 0; k < 128; ++k) {
      double theta = k * 2 * M_PI / 128;
      circle[2 * k] = static_cast<float>(cos(theta));
      circle[2 * k + 1] = static_cast<float>(sin(theta));
    }
    made = true;
  }
  draw_client_array(GL_TRIANGLE_FAN, circle, 128);
}

void zoDrawRect(float x1, float y1, float x2, float y2) {
  const float rect[] = {x1, y1, x2, y1, x2, y2, x1, y2};
  draw_client_array(GL_TRIANGLE_FAN, rect, 4);
}

void zoDrawEllipse(float x, float y, float rx, float ry) {
  zoPushMatrix();
  // Scaling applies to the circle before the translation, so its point (1, 0) lands on (x + rx,
  // y).
  zoTranslate(x, y, 0);
  zoScale(rx, ry, 1);
  zoDrawUnitCircle();
  zoPopMatrix();
}

void zoDrawPoly(const float* xy, int n) { draw_client_array(GL_TRIANGLE_FAN, xy, n); }
void zoDrawLineStrip(const float* xy, int n) { draw_client_array(GL_LINE_STRIP, xy, n); }
