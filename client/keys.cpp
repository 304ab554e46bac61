// Physical keys to engine keys. Only the keys listed here have an engine
// value; function, modifier and keypad keys are "unknown", except that the
// keypad's arrows and Delete (Num Lock off) count as the ordinary keys.
#include <GLFW/glfw3.h>

#include <array>
#include <cstring>

#include "client/client.h"

ZOKey zoConvertKey(int key, int mods) {
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<ZOKey>(ZO_KEY_0 + key - GLFW_KEY_0);
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<ZOKey>(ZO_KEY_A + key - GLFW_KEY_A);
  bool num_lock = (mods & kZOModNumLock) != 0;
  switch (key) {
    case GLFW_KEY_SPACE: return ZO_KEY_SPACE;
    case GLFW_KEY_TAB: return ZO_KEY_TAB;
    case GLFW_KEY_ENTER: return ZO_KEY_ENTER;
    case GLFW_KEY_UP: return ZO_KEY_UP;
    case GLFW_KEY_DOWN: return ZO_KEY_DOWN;
    case GLFW_KEY_LEFT: return ZO_KEY_LEFT;
    case GLFW_KEY_RIGHT: return ZO_KEY_RIGHT;
    case GLFW_KEY_RIGHT_BRACKET: return ZO_KEY_RIGHT_BRACKET;
    case GLFW_KEY_LEFT_BRACKET: return ZO_KEY_LEFT_BRACKET;
    case GLFW_KEY_BACKSLASH: return ZO_KEY_BACKSLASH;
    case GLFW_KEY_SEMICOLON: return ZO_KEY_SEMICOLON;
    case GLFW_KEY_APOSTROPHE: return ZO_KEY_APOSTROPHE;
    case GLFW_KEY_COMMA: return ZO_KEY_COMMA;
    case GLFW_KEY_PERIOD: return ZO_KEY_PERIOD;
    case GLFW_KEY_SLASH: return ZO_KEY_SLASH;
    case GLFW_KEY_EQUAL: return ZO_KEY_PLUS;
    case GLFW_KEY_MINUS: return ZO_KEY_MINUS;
    case GLFW_KEY_GRAVE_ACCENT: return ZO_KEY_GRAVE;
    case GLFW_KEY_BACKSPACE:
    case GLFW_KEY_DELETE: return ZO_KEY_DEL;
    case GLFW_KEY_ESCAPE: return ZO_KEY_ESC;
    case GLFW_KEY_KP_8: return num_lock ? ZO_KEY_UNKNOWN : ZO_KEY_UP;
    case GLFW_KEY_KP_2: return num_lock ? ZO_KEY_UNKNOWN : ZO_KEY_DOWN;
    case GLFW_KEY_KP_4: return num_lock ? ZO_KEY_UNKNOWN : ZO_KEY_LEFT;
    case GLFW_KEY_KP_6: return num_lock ? ZO_KEY_UNKNOWN : ZO_KEY_RIGHT;
    case GLFW_KEY_KP_DECIMAL: return num_lock ? ZO_KEY_UNKNOWN : ZO_KEY_DEL;
    default: return ZO_KEY_UNKNOWN;
  }
}

int zoGlfwKeyFromName(const char* name) {
  if (strcmp(name, "lctrl") == 0) return GLFW_KEY_LEFT_CONTROL;
  if (strcmp(name, "rctrl") == 0) return GLFW_KEY_RIGHT_CONTROL;
  if (strcmp(name, "unknown") == 0) return GLFW_KEY_F1;
  if (strcmp(name, "f3") == 0) return GLFW_KEY_F3;  // the frame overlay's key
  ZOKey key = zoKeyFromName(name);
  if (key == ZO_KEY_UNKNOWN) return -1;
  // The first physical key that converts to each engine key, found once: a
  // recording names a key on every key line.
  static const std::array<int, ZO_NUM_KEYS> first_code = [] {
    std::array<int, ZO_NUM_KEYS> codes;
    codes.fill(-1);
    for (int code = GLFW_KEY_LAST; code >= GLFW_KEY_SPACE; --code)
      codes[zoConvertKey(code, kZOModNumLock)] = code;
    return codes;
  }();
  return first_code[key];
}
