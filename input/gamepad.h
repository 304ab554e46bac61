// Game pads, polled by scripts; the accelerometer, which desktops lack.
#pragma once

#include <lua.hpp>

int zo_ReadGamePadState(lua_State* L);
int zo_SampleAccelerometer(lua_State* L);
