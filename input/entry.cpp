#include "input/entry.h"

#include "host/lua_host.h"
#include "render/screen.h"

// The last pointer position passed in, in window pixels.
static float mouse_prev_x = 0, mouse_prev_y = 0;

static void record_mouse(float x, float y) {
  mouse_prev_x = x;
  mouse_prev_y = y;
}

void zoLuaMouseDown(int, float x, float y) { record_mouse(x, y); }
void zoLuaMouseUp(int, float x, float y) { record_mouse(x, y); }
void zoLuaMouseMove(float x, float y) { record_mouse(x, y); }
void zoLuaKeyDown(ZOKey) {}
void zoLuaKeyUp(ZOKey) {}

void zoLuaResizeWindow(float width, float height) {
  zoResizeScreen(static_cast<int>(width), static_cast<int>(height));
  if (zoLuaIsInitialized()) zoAdjustViewportAspectRatio();
}
