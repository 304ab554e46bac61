// The frame overlay: a small panel over the top-left corner of the window
// with frames per second, where a frame's time goes (script update, draw
// submission, present and everything else), draw calls, Lua memory and live
// engine objects, drawn with a tiny font built into the engine. F3 or
// `zo.config.frame_overlay` shows it.
//
// While it is hidden nothing is measured or drawn: the frame loop's hook
// and the script host's timers test one flag and return.
#pragma once

#include <lua.hpp>

bool zoOverlayShown();
void zoShowOverlay(bool shown);
void zoToggleOverlay();

// Seconds on a steady clock, for the timers below.
double zoOverlayClock();
// Time spent in the game's update (zo.Advance and the audio clean-up) and in
// drawing (zo.Render and the batch it leaves), added up over the frame.
void zoOverlayAddUpdateTime(double seconds);
void zoOverlayAddDrawTime(double seconds);

// The frame loop's hook, after the game has drawn the frame and before it
// is presented: takes the frame's figures and draws the panel over it.
void zoOverlayFrame();

// The text the panel shows now, one line per figure (for tests).
const char* zoOverlayText();

int zo_ShowFrameOverlay(lua_State* L);
