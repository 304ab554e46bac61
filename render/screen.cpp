#include "render/screen.h"

#include <GL/glew.h>

#include <string_view>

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

void zoInitGraphics() {
  const Rect& v = screen.viewport;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(screen.viewport_x, screen.viewport_y, screen.viewport_width, screen.viewport_height);
  glOrtho(v.left, v.right, v.bottom, v.top, -1, 1);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(1.0f / 8192, 1.0f / 8192, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

int zo_SetViewPort(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  zoSetViewPort(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3),
                luaL_checknumber(L, 4));
  return 0;
}

int zo_SetDesignScreenSize(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  zoSetDesignScreenSize(luaL_checknumber(L, 1), luaL_checknumber(L, 2));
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
