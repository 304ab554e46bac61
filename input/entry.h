// Where the window host hands raw input to the engine. Positions are window
// pixels (origin top-left, y down).
#pragma once

#include "input/key.h"

void zoLuaMouseDown(int button, float x, float y);
void zoLuaMouseUp(int button, float x, float y);
void zoLuaMouseMove(float x, float y);
void zoLuaKeyDown(ZOKey key);
void zoLuaKeyUp(ZOKey key);
// Records the window size; once the first frame has been prepared it also
// refits the viewport.
void zoLuaResizeWindow(float width, float height);
