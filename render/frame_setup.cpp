// Setting GL up to draw a frame: the per-frame reset of GL state and of the
// drawing stacks, the projection of the shown world rectangle, and the
// perspective projection 3D nodes push.
#include "render/frame_setup.h"

#include "render/drawing_stacks.h"
#include "render/gl.h"
#include "render/gl_flavour.h"
#include "render/screen.h"

void zoPrepareForRendering(int vx, int vy, int vw, int vh, float left, float bottom, float right, float top,
                           const ZOColor* clear_color, bool clear_depth) {
  zoShowWorldRect(left, bottom, right, top);
  zoDisableFog();
  zoFogMode(GL_LINEAR);
  zoDisableTextures();
  zoDisableDepthTest();
  zoEnableDepthMask();
  zoDepthFunc(GL_LEQUAL);
  if (clear_color || clear_depth) {
    if (clear_color) zoClearColor(clear_color->r, clear_color->g, clear_color->b, clear_color->a);
    zoClear(clear_color != nullptr, clear_depth);
  }
  zoColor(1, 1, 1, 1);
  zoClearDrawingStacks();
  zoEnableVertexArrays();
  zoBlendMode(ZO_BLEND_NORMAL);
  zoTextureMode(ZO_TEXTURE_MODULATE);
  zoMatrixMode(GL_PROJECTION);
  zoLoadIdentity();
  zoViewport(vx, vy, vw, vh);
  zoOrtho(left, right, bottom, top, -1, 1);
  zoMatrixMode(GL_TEXTURE);
  zoLoadIdentity();
  zoScale(1.0f / 8192, 1.0f / 8192, 1);
  zoMatrixMode(GL_MODELVIEW);
  zoLoadIdentity();
}

void zoFinishRendering() { zoRestoreShownWorldRect(); }

void zoInitGraphics() {
  zoBindFramebuffer(0);
  int x, y, w, h;
  zoGetScreenViewport(&x, &y, &w, &h);
  ZOColor clear(0, 0, 0, 0);
  zoPrepareForRendering(x, y, w, h, zoGetViewPortLeftEdge(), zoGetViewPortBottomEdge(), zoGetViewPortRightEdge(),
                        zoGetViewPortTopEdge(), &clear, true);
}

void zoPushPerspective(float near, float origin, float far, float vanish_x, float vanish_y) {
  const float left = zoGetViewPortLeftEdge(), bottom = zoGetViewPortBottomEdge();
  const float width = zoGetViewPortRightEdge() - left, height = zoGetViewPortTopEdge() - bottom;
  float k = (origin - near) / origin;
  float hw = (width - width * k) * 0.5f;
  float hh = (height - height * k) * 0.5f;
  float vx = (1 - k) * vanish_x, vy = (1 - k) * vanish_y;
  zoMatrixMode(GL_PROJECTION);
  zoPushMatrix();
  zoLoadIdentity();
  zoFrustum(-hw - vx, hw - vx, -hh - vy, hh - vy, near, far);
  zoMatrixMode(GL_MODELVIEW);
  zoPushMatrix();
  zoTranslate(-(0.5f * width + left), -(0.5f * height + bottom), -origin);
  // The frustum's offset alone would move the whole picture. Moving the eye
  // over to the vanishing point as well keeps the plane z = 0 in place, so
  // that only what lies off the plane moves, towards or away from that point.
  zoTranslate(-vanish_x, -vanish_y, 0);
}

void zoPopPerspective() {
  zoMatrixMode(GL_PROJECTION);
  zoPopMatrix();
  zoMatrixMode(GL_MODELVIEW);
  zoPopMatrix();
}
