#include "input/entry.h"

#include "base/util.h"
#include "input/event.h"
#include "object/lua_state.h"
#include "render/screen.h"

namespace {
struct TouchSlot {
  bool active;
  int id;
  float x, y;  // last position, window pixels
};
}  // namespace

// The last pointer position passed in, in window pixels.
static float mouse_prev_x = 0, mouse_prev_y = 0;
static TouchSlot active_touches[8];
// Held between a down and an up event; index 0 (unknown keys, buttons the
// host could not name) is never set.
static bool keys_down[ZO_NUM_KEYS];
static bool buttons_down[9];

void zoForgetHeldInput() {
  for (bool& down : keys_down) down = false;
  for (bool& down : buttons_down) down = false;
}

void zoResetInput() {
  mouse_prev_x = mouse_prev_y = 0;
  for (TouchSlot& slot : active_touches) slot = TouchSlot{};
  zoForgetHeldInput();
}

bool zoIsKeyDown(ZOKey key) { return key > ZO_KEY_UNKNOWN && key < ZO_NUM_KEYS && keys_down[key]; }
bool zoIsMouseDown(int button) { return button >= 1 && button <= 8 && buttons_down[button]; }
void zoMousePixelPosition(float* x, float* y) {
  *x = mouse_prev_x;
  *y = mouse_prev_y;
}

// Hands a copy of the event to zo.HandleEvent; dropped without a state, while
// suspended or without the hook.
static void handle_event(const ZOEvent& event) {
  lua_State* L = zoLuaState();
  if (!L || zoLuaIsSuspended() || !zoLuaPushZoFunc(L, "HandleEvent")) return;
  zoLuaPushEvent(L, event);
  zoLuaDoCall(L, 1);
}

// A pointer event at window pixel (x, y); the previous position is mapped
// with the viewport in force now.
static ZOEvent pointer_event(int kind, float x, float y, float prev_x, float prev_y) {
  ZOEvent e;
  e.event = kind;
  e.x = e.orig_x = zoGetViewPortX(x);
  e.y = e.orig_y = zoGetViewPortY(y);
  e.prev_x = zoGetViewPortX(prev_x);
  e.prev_y = zoGetViewPortY(prev_y);
  return e;
}

static void mouse_event(int kind, int button, float x, float y) {
  ZOEvent e = pointer_event(kind, x, y, mouse_prev_x, mouse_prev_y);
  e.button = button;
  mouse_prev_x = x;
  mouse_prev_y = y;
  if (button >= 1 && button <= 8 && kind != ZO_MOUSE_MOVE) buttons_down[button] = kind == ZO_MOUSE_DOWN;
  handle_event(e);
}

void zoLuaMouseDown(int button, float x, float y) { mouse_event(ZO_MOUSE_DOWN, button, x, y); }
void zoLuaMouseUp(int button, float x, float y) { mouse_event(ZO_MOUSE_UP, button, x, y); }
void zoLuaMouseMove(float x, float y) { mouse_event(ZO_MOUSE_MOVE, 0, x, y); }

void zoLuaTouchDown(int id, float x, float y) {
  ZOEvent e = pointer_event(ZO_TOUCH_DOWN, x, y, 0, 0);
  e.prev_x = e.prev_y = 0;
  for (int i = 0; i < 8; ++i) {
    if (!active_touches[i].active) {
      active_touches[i] = TouchSlot{true, id, x, y};
      e.touch = i + 1;
      break;
    }
  }
  if (e.touch == 0) zoLog("WARNING: too many touches");
  handle_event(e);
}

static TouchSlot* find_touch(int id, int* number) {
  for (int i = 0; i < 8; ++i) {
    if (active_touches[i].active && active_touches[i].id == id) {
      *number = i + 1;
      return &active_touches[i];
    }
  }
  return nullptr;
}

// A touch up or move for a touch that is down; anything else is ignored.
static void touch_event(int kind, int id, float x, float y) {
  int number;
  TouchSlot* slot = find_touch(id, &number);
  if (!slot) return;
  ZOEvent e = pointer_event(kind, x, y, slot->x, slot->y);
  e.touch = number;
  if (kind == ZO_TOUCH_UP) {
    slot->active = false;
  } else {
    slot->x = x;
    slot->y = y;
  }
  handle_event(e);
}

void zoLuaTouchUp(int id, float x, float y) { touch_event(ZO_TOUCH_UP, id, x, y); }
void zoLuaTouchMove(int id, float x, float y) { touch_event(ZO_TOUCH_MOVE, id, x, y); }

static void key_event(int kind, ZOKey key, bool is_repeat) {
  ZOEvent e;
  e.event = kind;
  e.key = key;
  e.is_repeat = is_repeat;
  if (key > ZO_KEY_UNKNOWN && key < ZO_NUM_KEYS) keys_down[key] = kind == ZO_KEY_DOWN_EVENT;
  handle_event(e);
}

void zoLuaKeyDown(ZOKey key, bool is_repeat) { key_event(ZO_KEY_DOWN_EVENT, key, is_repeat); }
void zoLuaKeyUp(ZOKey key) { key_event(ZO_KEY_UP_EVENT, key, false); }

void zoLuaText(const std::string& text) {
  ZOEvent e;
  e.event = ZO_TEXT_EVENT;
  e.text = text;
  handle_event(e);
}

void zoLuaResizeWindow(float width, float height) {
  zoResizeScreen(static_cast<int>(width), static_cast<int>(height));
  if (zoLuaIsInitialized()) zoAdjustViewportAspectRatio();
}
