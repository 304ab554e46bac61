// Where a host hands raw input to the engine. Positions are window pixels
// (origin top-left, y down); events reach scripts through zo.HandleEvent.
#pragma once

#include <string>

#include "input/key.h"

void zoLuaMouseDown(int button, float x, float y);
void zoLuaMouseUp(int button, float x, float y);
void zoLuaMouseMove(float x, float y);
// Touches are told apart by the host's id; eight can be down at once.
void zoLuaTouchDown(int id, float x, float y);
void zoLuaTouchUp(int id, float x, float y);
void zoLuaTouchMove(int id, float x, float y);
// `is_repeat`: the key is held and the system repeats it.
void zoLuaKeyDown(ZOKey key, bool is_repeat = false);
void zoLuaKeyUp(ZOKey key);
// Typed text in UTF-8, one or more characters; delivered as it is given.
void zoLuaText(const std::string& text);
// Records the window size; once the first frame has been prepared it also
// refits the viewport.
void zoLuaResizeWindow(float width, float height);
// Forgets the last pointer position, every touch and every key and button
// held; for tests.
void zoResetInput();

// What the events delivered so far say is held now, for scripts that poll.
// Each entry point above updates it before its event reaches scripts, so a
// handler sees the state its own event left, whether the event came from the
// window or from a host that feeds input itself.
bool zoIsKeyDown(ZOKey key);
bool zoIsMouseDown(int button);  // 1 to 8; false for any other number
// The last mouse position passed in, in window pixels; (0, 0) before any.
void zoMousePixelPosition(float* x, float* y);
// Forgets every key and button held: a new window hears no release for a
// key that went down in the one it replaces.
void zoForgetHeldInput();
