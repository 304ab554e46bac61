// Game pads, polled by scripts; the accelerometer, which desktops lack.
#pragma once

#include <lua.hpp>

// The axis control `name` ("lstick_x" ... "RT") of a pad whose axes are
// `axes[0..count)`: in the window system's standard game-pad order when
// `standard`, else in the raw layout. 0 for an axis the pad lacks or a name
// that is no axis.
float zoGamePadAxis(const char* name, const float* axes, int count, bool standard);

int zo_ReadGamePadState(lua_State* L);
int zo_SampleAccelerometer(lua_State* L);
