// The frame overlay: a small panel over the top-left corner of the window
// with frames per second, where a frame's time goes (script update, draw
// submission, present and everything else), draw calls, Lua memory and live
// engine objects, drawn with a tiny font built into the engine. F3 or
// `zo.config.frame_overlay` shows it. Its second page (F3 again) lists the
// game's five Lua functions that took the most time over the last second,
// from the Lua sampler (profile/lua_sampler.h), which runs while it shows.
//
// While it is hidden nothing is measured or drawn: the frame loop's hook
// and the script host's timers test one flag and return.
#pragma once

#include <lua.hpp>

// The page shown: 0 (hidden), 1 (the frame's figures) or 2 (functions).
int zoOverlayPage();
bool zoOverlayShown();
// Shows the first page, or hides the overlay.
void zoShowOverlay(bool shown);
// F3: hidden, first page, second page, hidden again.
void zoCycleOverlay();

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
