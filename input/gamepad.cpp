#include "input/gamepad.h"

#include <GLFW/glfw3.h>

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
  int standard;  // GLFW game-pad axis or button
  // In the raw layout the right trigger runs the other way; negated, it
  // rests and presses like the left one. The standard mapping already runs
  // both triggers from -1 at rest to +1 pressed.
  bool negate_raw;
};

const Control controls[] = {
    {"lstick_x", true, 0, GLFW_GAMEPAD_AXIS_LEFT_X, false},
    {"lstick_y", true, 1, GLFW_GAMEPAD_AXIS_LEFT_Y, false},
    {"rstick_x", true, 2, GLFW_GAMEPAD_AXIS_RIGHT_X, false},
    {"rstick_y", true, 3, GLFW_GAMEPAD_AXIS_RIGHT_Y, false},
    {"LT", true, 4, GLFW_GAMEPAD_AXIS_LEFT_TRIGGER, false},
    {"RT", true, 5, GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER, true},
    {"up", false, 0, GLFW_GAMEPAD_BUTTON_DPAD_UP, false},
    {"down", false, 1, GLFW_GAMEPAD_BUTTON_DPAD_DOWN, false},
    {"left", false, 2, GLFW_GAMEPAD_BUTTON_DPAD_LEFT, false},
    {"right", false, 3, GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, false},
    {"start", false, 4, GLFW_GAMEPAD_BUTTON_START, false},
    {"back", false, 5, GLFW_GAMEPAD_BUTTON_BACK, false},
    {"lstick_button", false, 6, GLFW_GAMEPAD_BUTTON_LEFT_THUMB, false},
    {"rstick_button", false, 7, GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, false},
    {"LB", false, 8, GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, false},
    {"RB", false, 9, GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, false},
    {"home", false, 10, GLFW_GAMEPAD_BUTTON_GUIDE, false},
    {"A", false, 11, GLFW_GAMEPAD_BUTTON_A, false},
    {"B", false, 12, GLFW_GAMEPAD_BUTTON_B, false},
    {"X", false, 13, GLFW_GAMEPAD_BUTTON_X, false},
    {"Y", false, 14, GLFW_GAMEPAD_BUTTON_Y, false},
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

int zo_ReadGamePadState(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  lua_Integer pad = lua_isnumber(L, 1) ? lua_tointeger(L, 1) : 0;
  if (pad < 1 || pad > 4) return luaL_error(L, "First arg must be 1-4");
  const char* name = zoLuaExpectString(L, 2, "Expecting a string argument");
  bool present_control = strcmp(name, "present") == 0;
  const Control* control = find_control(name);
  if (!present_control && !control) return luaL_error(L, "Unknown state: %s", name);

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
