// Where a host hands raw input to the engine. Positions are window pixels
// (origin top-left, y down); events reach scripts through zo.HandleEvent.
#pragma once

#include "input/key.h"

void zoLuaMouseDown(int button, float x, float y);
void zoLuaMouseUp(int button, float x, float y);
void zoLuaMouseMove(float x, float y);
// Touches are told apart by the host's id; eight can be down at once.
void zoLuaTouchDown(int id, float x, float y);
void zoLuaTouchUp(int id, float x, float y);
void zoLuaTouchMove(int id, float x, float y);
void zoLuaKeyDown(ZOKey key);
void zoLuaKeyUp(ZOKey key);
// Records the window size; once the first frame has been prepared it also
// refits the viewport.
void zoLuaResizeWindow(float width, float height);
// Forgets the last pointer position and every touch; for tests.
void zoResetInput();
