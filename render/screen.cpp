#include "render/screen.h"

#include "render/gl_flavour.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "object/arguments.h"
#include "object/binding.h"

namespace {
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
  Rect design_viewport{-1, -1, 1, 1, 2, 2};
  Rect viewport{-1, -1, 1, 1, 2, 2};
  Rect orig_viewport{-1, -1, 1, 1, 2, 2};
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

void zoSetDesignScreenSize(float w, float h) {
  screen.design_width = w;
  screen.design_height = h;
  screen.pixel_width = screen.viewport.width / w;
  screen.pixel_height = screen.viewport.height / h;
}

void zoSetViewPort(float left, float bottom, float right, float top) {
  screen.design_viewport.set(left, bottom, right, top);
  screen.viewport = screen.design_viewport;
  screen.pixel_width = (right - left) / screen.design_width;
  screen.pixel_height = (top - bottom) / screen.design_height;
}

void zoSetLetterBox(bool letterbox) { screen.letterbox = letterbox; }
bool zoGetLetterBox() { return screen.letterbox; }

void zoAdjustViewportAspectRatio() {
  // Nothing to fit to a window without pixels: the last fit stays.
  if (screen.width <= 0 || screen.height <= 0) return;
  const float sw = screen.width, sh = screen.height;
  const float dw = screen.design_width, dh = screen.design_height;
  // Corrections of at most 1% per side are not worth a bar or a widening.
  const float threshold = 0.01f;
  if (screen.letterbox) {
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
  const Rect& d = screen.design_viewport;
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

float zoGetViewPortX(float px) {
  return (px - screen.viewport_x) / screen.viewport_width * screen.viewport.width +
         screen.viewport.left;
}

float zoGetViewPortY(float py) {
  return screen.viewport.top -
         (py - screen.viewport_y) / screen.viewport_height * screen.viewport.height;
}

float zoGetViewPortLeftEdge() { return screen.viewport.left; }
float zoGetViewPortRightEdge() { return screen.viewport.right; }
float zoGetViewPortBottomEdge() { return screen.viewport.bottom; }
float zoGetViewPortTopEdge() { return screen.viewport.top; }

// The drawing stacks; emptied at the start of every frame, so a push without
// its pop never outlives the frame.
static std::vector<ZOColor> tint_stack;
static std::vector<ZOBlendMode> blend_mode_stack;
static std::vector<ZOTextureMode> texture_mode_stack;

void zoPrepareForRendering(int vx, int vy, int vw, int vh, float left, float bottom, float right, float top,
                           const ZOColor* clear_color, bool clear_depth) {
  screen.orig_viewport = screen.viewport;
  screen.viewport.set(left, bottom, right, top);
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
  tint_stack.clear();
  blend_mode_stack.clear();
  texture_mode_stack.clear();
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

void zoFinishRendering() { screen.viewport = screen.orig_viewport; }

void zoInitGraphics() {
  zoBindFramebuffer(0);
  const Rect& v = screen.viewport;
  ZOColor clear(0, 0, 0, 0);
  zoPrepareForRendering(screen.viewport_x, screen.viewport_y, screen.viewport_width, screen.viewport_height,
                        v.left, v.bottom, v.right, v.top, &clear, true);
}

void zoPushPerspective(float near, float origin, float far, float vanish_x, float vanish_y) {
  const Rect& v = screen.viewport;
  float k = (origin - near) / origin;
  float hw = (v.width - v.width * k) * 0.5f;
  float hh = (v.height - v.height * k) * 0.5f;
  float vx = (1 - k) * vanish_x, vy = (1 - k) * vanish_y;
  zoMatrixMode(GL_PROJECTION);
  zoPushMatrix();
  zoLoadIdentity();
  zoFrustum(-hw - vx, hw - vx, -hh - vy, hh - vy, near, far);
  zoMatrixMode(GL_MODELVIEW);
  zoPushMatrix();
  zoTranslate(-(0.5f * v.width + v.left), -(0.5f * v.height + v.bottom), -origin);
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

void zoPushTint(float r, float g, float b, float a) {
  ZOColor c(r, g, b, a);
  if (!tint_stack.empty()) {
    const ZOColor& top = tint_stack.back();
    c = ZOColor(r * top.r, g * top.g, b * top.b, a * top.a);
  }
  tint_stack.push_back(c);
  zoColor(c.r, c.g, c.b, c.a);
}

void zoPopTint() {
  if (tint_stack.empty()) return;
  tint_stack.pop_back();
  zoRestoreTint();
}

void zoPeekTint(ZOColor* out) { *out = tint_stack.empty() ? ZOColor() : tint_stack.back(); }

void zoRestoreTint() {
  ZOColor c;
  zoPeekTint(&c);
  zoColor(c.r, c.g, c.b, c.a);
}

void zoPushBlendMode(ZOBlendMode mode) {
  blend_mode_stack.push_back(mode);
  zoBlendMode(mode);
}

void zoPopBlendMode() {
  if (blend_mode_stack.empty()) return;
  blend_mode_stack.pop_back();
  zoBlendMode(blend_mode_stack.empty() ? ZO_BLEND_NORMAL : blend_mode_stack.back());
}

void zoPushTextureMode(ZOTextureMode mode) {
  texture_mode_stack.push_back(mode);
  zoTextureMode(mode);
}

void zoPopTextureMode() {
  if (texture_mode_stack.empty()) return;
  texture_mode_stack.pop_back();
  zoTextureMode(texture_mode_stack.empty() ? ZO_TEXTURE_MODULATE : texture_mode_stack.back());
}

static void draw_client_array(GLenum mode, const float* xy, int n) {
  zoDisableTextures();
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
  zoTranslate(x, y, 0);
  zoScale(rx, ry, 1);
  zoDrawUnitCircle();
  zoPopMatrix();
}

void zoDrawPoly(const float* xy, int n) { draw_client_array(GL_TRIANGLE_FAN, xy, n); }
void zoDrawLineStrip(const float* xy, int n) { draw_client_array(GL_LINE_STRIP, xy, n); }

int zo_PushTint(lua_State* L) {
  zoLuaCheckNArgs(L, 3);
  float alpha = static_cast<float>(zoArgOptNumber(L, 4, 1));
  float r = zoArgFloat(L, 1), g = zoArgFloat(L, 2), b = zoArgFloat(L, 3);
  if (zoGLReady()) zoPushTint(r, g, b, alpha);
  return 0;
}

int zo_PopTint(lua_State*) {
  if (!zoGLReady()) return 0;
  zoPopTint();
  return 0;
}

int zo_PushMatrix(lua_State*) {
  if (!zoGLReady()) return 0;
  zoPushMatrix();
  return 0;
}

int zo_PopMatrix(lua_State*) {
  if (!zoGLReady()) return 0;
  zoPopMatrix();
  return 0;
}

int zo_DrawUnitSquare(lua_State*) {
  if (!zoGLReady()) return 0;
  zoDrawUnitSquare();
  return 0;
}

int zo_DrawUnitCircle(lua_State*) {
  if (!zoGLReady()) return 0;
  zoDrawUnitCircle();
  return 0;
}

int zo_DrawRect(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  float x1 = zoArgFloat(L, 1), y1 = zoArgFloat(L, 2), x2 = zoArgFloat(L, 3), y2 = zoArgFloat(L, 4);
  if (zoGLReady()) zoDrawRect(x1, y1, x2, y2);
  return 0;
}

int zo_DrawEllipse(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  float x = zoArgFloat(L, 1), y = zoArgFloat(L, 2), rx = zoArgFloat(L, 3), ry = zoArgFloat(L, 4);
  if (zoGLReady()) zoDrawEllipse(x, y, rx, ry);
  return 0;
}

int zo_SetViewPort(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  zoSetViewPort(zoArgNumber(L, 1), zoArgNumber(L, 2), zoArgNumber(L, 3), zoArgNumber(L, 4));
  return 0;
}

int zo_SetDesignScreenSize(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  zoSetDesignScreenSize(zoArgNumber(L, 1), zoArgNumber(L, 2));
  return 0;
}

int zo_SetLetterBox(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoSetLetterBox(lua_toboolean(L, 1));
  return 0;
}

int zo_SetOrientation(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const char* name = lua_tostring(L, 1);
  if (!name) return luaL_error(L, "Invalid orientation: %s", luaL_typename(L, 1));
  std::string_view value = name;
  if (value == "portrait") {
    zoSetDisplayOrientation(ZO_PORTRAIT);
  } else if (value == "landscape") {
    zoSetDisplayOrientation(ZO_LANDSCAPE);
  } else {
    return luaL_error(L, "Invalid orientation: %s", name);
  }
  return 0;
}

ZO_FUNCTION(SetViewPort, zo_SetViewPort);
ZO_FUNCTION(SetDesignScreenSize, zo_SetDesignScreenSize);
ZO_FUNCTION(SetLetterBox, zo_SetLetterBox);
ZO_FUNCTION(SetOrientation, zo_SetOrientation);
ZO_FUNCTION(PushTint, zo_PushTint);
ZO_FUNCTION(PopTint, zo_PopTint);
ZO_FUNCTION(PushMatrix, zo_PushMatrix);
ZO_FUNCTION(PopMatrix, zo_PopMatrix);
ZO_FUNCTION(DrawUnitSquare, zo_DrawUnitSquare);
ZO_FUNCTION(DrawUnitCircle, zo_DrawUnitCircle);
ZO_FUNCTION(DrawRect, zo_DrawRect);
ZO_FUNCTION(DrawEllipse, zo_DrawEllipse);
