#include "input/gamepad.h"

#include <GLFW/glfw3.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <cstring>

#include "object/binding.h"

namespace {

// Where each control is read from: an axis or a button.
// Raw indices follow the classic layout; pads the window system knows as
// game pads are read through their standard mapping, so the same names mean
// the same sticks and buttons whatever the driver's raw order.
struct Control {
  const char* name;
  bool is_axis;
  int raw;       // raw axis or button index
  int standard;  // GLFW game-pad axis or button; in the browser, its standard mapping's
  // In the raw layout the right trigger runs the other way; negated, it
  // rests and presses like the left one. The standard mapping already runs
  // both triggers from -1 at rest to +1 pressed.
  bool negate_raw;
};

#ifdef __EMSCRIPTEN__
// The browser's Gamepad API has a "standard" mapping of its own, in which
// the triggers are analog buttons.
#define STANDARD(glfw, browser) browser
#else
#define STANDARD(glfw, browser) glfw
#endif
const Control controls[] = {
    {"lstick_x", true, 0, STANDARD(GLFW_GAMEPAD_AXIS_LEFT_X, 0), false},
    {"lstick_y", true, 1, STANDARD(GLFW_GAMEPAD_AXIS_LEFT_Y, 1), false},
    {"rstick_x", true, 2, STANDARD(GLFW_GAMEPAD_AXIS_RIGHT_X, 2), false},
    {"rstick_y", true, 3, STANDARD(GLFW_GAMEPAD_AXIS_RIGHT_Y, 3), false},
    {"LT", true, 4, STANDARD(GLFW_GAMEPAD_AXIS_LEFT_TRIGGER, 6), false},
    {"RT", true, 5, STANDARD(GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER, 7), true},
    {"up", false, 0, STANDARD(GLFW_GAMEPAD_BUTTON_DPAD_UP, 12), false},
    {"down", false, 1, STANDARD(GLFW_GAMEPAD_BUTTON_DPAD_DOWN, 13), false},
    {"left", false, 2, STANDARD(GLFW_GAMEPAD_BUTTON_DPAD_LEFT, 14), false},
    {"right", false, 3, STANDARD(GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, 15), false},
    {"start", false, 4, STANDARD(GLFW_GAMEPAD_BUTTON_START, 9), false},
    {"back", false, 5, STANDARD(GLFW_GAMEPAD_BUTTON_BACK, 8), false},
    {"lstick_button", false, 6, STANDARD(GLFW_GAMEPAD_BUTTON_LEFT_THUMB, 10), false},
    {"rstick_button", false, 7, STANDARD(GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, 11), false},
    {"LB", false, 8, STANDARD(GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, 4), false},
    {"RB", false, 9, STANDARD(GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, 5), false},
    {"home", false, 10, STANDARD(GLFW_GAMEPAD_BUTTON_GUIDE, 16), false},
    {"A", false, 11, STANDARD(GLFW_GAMEPAD_BUTTON_A, 0), false},
    {"B", false, 12, STANDARD(GLFW_GAMEPAD_BUTTON_B, 1), false},
    {"X", false, 13, STANDARD(GLFW_GAMEPAD_BUTTON_X, 2), false},
    {"Y", false, 14, STANDARD(GLFW_GAMEPAD_BUTTON_Y, 3), false},
};

const Control* find_control(const char* name) {
  for (const Control& c : controls)
    if (strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

float axis_value(const Control& c, const float* axes, int count, bool standard) {
  int index = standard ? c.standard : c.raw;
  if (!axes || index >= count) return 0;
  return standard || !c.negate_raw ? axes[index] : 0 - axes[index];  // no negative zero
}

}  // namespace

float zoGamePadAxis(const char* name, const float* axes, int count, bool standard) {
  const Control* c = find_control(name);
  return c && c->is_axis ? axis_value(*c, axes, count, standard) : 0;
}

#ifdef __EMSCRIPTEN__
// The browser's Gamepad API: pads it knows lay out their controls in its
// "standard" mapping (triggers are analog buttons, 0 at rest); others are
// read in the raw layout, as on the desktop. Returns whether pad `pad`
// (1-4) is there; if so and `c` is not null, reads that control.
static bool read_browser_pad(int pad, const Control* c, float* axis, bool* button) {
  EmscriptenGamepadEvent state;
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS ||
      emscripten_get_gamepad_status(pad - 1, &state) != EMSCRIPTEN_RESULT_SUCCESS || !state.connected)
    return false;
  if (!c) return true;
  const Control& control = *c;
  if (strcmp(state.mapping, "standard") != 0) {
    int index = control.raw;
    if (control.is_axis && index < state.numAxes)
      *axis = control.negate_raw ? 0 - static_cast<float>(state.axis[index]) : static_cast<float>(state.axis[index]);
    else if (!control.is_axis && index < state.numButtons)
      *button = state.digitalButton[index];
    return true;
  }
  const int index = control.standard;
  const bool trigger = strcmp(control.name, "LT") == 0 || strcmp(control.name, "RT") == 0;
  if (trigger && index < state.numButtons)
    *axis = static_cast<float>(state.analogButton[index] * 2 - 1);  // -1 at rest, as the desktop's
  else if (control.is_axis && index < state.numAxes)
    *axis = static_cast<float>(state.axis[index]);
  else if (!control.is_axis && index < state.numButtons)
    *button = state.digitalButton[index];
  return true;
}
#endif

int zo_ReadGamePadState(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  lua_Integer pad = lua_isnumber(L, 1) ? lua_tointeger(L, 1) : 0;
  if (pad < 1 || pad > 4) return luaL_error(L, "First arg must be 1-4");
  const char* name = zoLuaExpectString(L, 2, "Expecting a string argument");
  bool present_control = strcmp(name, "present") == 0;
  const Control* control = find_control(name);
  if (!present_control && !control) return luaL_error(L, "Unknown state: %s", name);

#ifdef __EMSCRIPTEN__
  float axis = 0;
  bool button = false;
  const bool present = read_browser_pad(static_cast<int>(pad), control, &axis, &button);
  if (present_control) {
    lua_pushboolean(L, present);
    return 1;
  }
#else
  int jid = GLFW_JOYSTICK_1 + static_cast<int>(pad) - 1;
  // Joysticks are only known once the window system is up.
  bool present = glfwGetCurrentContext() && glfwJoystickPresent(jid);
  if (present_control) {
    lua_pushboolean(L, present);
    return 1;
  }
  float axis = 0;
  bool button = false;
  GLFWgamepadstate state;
  if (present && glfwJoystickIsGamepad(jid) && glfwGetGamepadState(jid, &state)) {
    if (control->is_axis)
      axis = axis_value(*control, state.axes, GLFW_GAMEPAD_AXIS_LAST + 1, true);
    else
      button = state.buttons[control->standard] == GLFW_PRESS;
  } else if (present) {
    int count = 0;
    if (control->is_axis) {
      axis = axis_value(*control, glfwGetJoystickAxes(jid, &count), count, false);
    } else {
      const unsigned char* buttons = glfwGetJoystickButtons(jid, &count);
      if (buttons && control->raw < count) button = buttons[control->raw] == GLFW_PRESS;
    }
  }
#endif
  if (control->is_axis)
    lua_pushnumber(L, axis);
  else
    lua_pushboolean(L, button);
  return 1;
}

int zo_SampleAccelerometer(lua_State* L) {
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  return 3;
}

ZO_FUNCTION(SampleAccelerometer, zo_SampleAccelerometer);
ZO_FUNCTION(ReadGamePadState, zo_ReadGamePadState);
