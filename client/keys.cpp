// Physical keys to engine keys. The keypad's digit keys are its digits
// with Num Lock on; with it off they are the keys printed under the digits
// (arrows, Home, End, the page keys, Insert and Delete), as a text editor
// takes them. Keys GLFW names but the engine does not are "unknown".
#include <GLFW/glfw3.h>

#include <array>
#include <cstring>

#include "client/client.h"

ZOKey zoConvertKey(int key, int mods) {
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<ZOKey>(ZO_KEY_0 + key - GLFW_KEY_0);
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<ZOKey>(ZO_KEY_A + key - GLFW_KEY_A);
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return static_cast<ZOKey>(ZO_KEY_F1 + key - GLFW_KEY_F1);
  const bool num_lock = (mods & kZOModNumLock) != 0;
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9 && num_lock)
    return static_cast<ZOKey>(ZO_KEY_KP0 + key - GLFW_KEY_KP_0);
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
    case GLFW_KEY_DELETE: return ZO_KEY_DEL;
    case GLFW_KEY_ESCAPE: return ZO_KEY_ESC;
    case GLFW_KEY_BACKSPACE: return ZO_KEY_BACKSPACE;
    case GLFW_KEY_LEFT_SHIFT: return ZO_KEY_LSHIFT;
    case GLFW_KEY_RIGHT_SHIFT: return ZO_KEY_RSHIFT;
    case GLFW_KEY_LEFT_CONTROL: return ZO_KEY_LCTRL;
    case GLFW_KEY_RIGHT_CONTROL: return ZO_KEY_RCTRL;
    case GLFW_KEY_LEFT_ALT: return ZO_KEY_LALT;
    case GLFW_KEY_RIGHT_ALT: return ZO_KEY_RALT;
    case GLFW_KEY_LEFT_SUPER: return ZO_KEY_LGUI;
    case GLFW_KEY_RIGHT_SUPER: return ZO_KEY_RGUI;
    case GLFW_KEY_CAPS_LOCK: return ZO_KEY_CAPSLOCK;
    case GLFW_KEY_HOME: return ZO_KEY_HOME;
    case GLFW_KEY_END: return ZO_KEY_END;
    case GLFW_KEY_PAGE_UP: return ZO_KEY_PAGEUP;
    case GLFW_KEY_PAGE_DOWN: return ZO_KEY_PAGEDOWN;
    case GLFW_KEY_INSERT: return ZO_KEY_INSERT;
    case GLFW_KEY_KP_DIVIDE: return ZO_KEY_KP_DIVIDE;
    case GLFW_KEY_KP_MULTIPLY: return ZO_KEY_KP_MULTIPLY;
    case GLFW_KEY_KP_SUBTRACT: return ZO_KEY_KP_MINUS;
    case GLFW_KEY_KP_ADD: return ZO_KEY_KP_PLUS;
    case GLFW_KEY_KP_ENTER: return ZO_KEY_KP_ENTER;
    case GLFW_KEY_PRINT_SCREEN: return ZO_KEY_PRINTSCREEN;
    case GLFW_KEY_PAUSE: return ZO_KEY_PAUSE;
    case GLFW_KEY_MENU: return ZO_KEY_MENU;
    // The keypad without Num Lock.
    case GLFW_KEY_KP_DECIMAL: return num_lock ? ZO_KEY_KP_PERIOD : ZO_KEY_DEL;
    case GLFW_KEY_KP_8: return ZO_KEY_UP;
    case GLFW_KEY_KP_2: return ZO_KEY_DOWN;
    case GLFW_KEY_KP_4: return ZO_KEY_LEFT;
    case GLFW_KEY_KP_6: return ZO_KEY_RIGHT;
    case GLFW_KEY_KP_7: return ZO_KEY_HOME;
    case GLFW_KEY_KP_1: return ZO_KEY_END;
    case GLFW_KEY_KP_9: return ZO_KEY_PAGEUP;
    case GLFW_KEY_KP_3: return ZO_KEY_PAGEDOWN;
    case GLFW_KEY_KP_0: return ZO_KEY_INSERT;
    default: return ZO_KEY_UNKNOWN;
  }
}

int zoGlfwKeyFromName(const char* name) {
  // A key the engine has no name for; kp5 without Num Lock is one.
  if (strcmp(name, "unknown") == 0) return GLFW_KEY_F13;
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
