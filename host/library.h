// The global functions `import` and `log` and the library table `zo`.
#pragma once

#include <lua.hpp>

void zoLuaOpenLibrary(lua_State* L);

// Flags the scripts set through the library and the client reads every frame.
extern bool zo_fullscreen;          // requested mode; differs from the open window's while a switch is pending
extern bool zo_quit;                // leave the frame loop after this frame
extern bool zo_vsync;               // applied when a window is opened
extern bool zo_show_mouse_cursor;   // applied when a window is opened
extern double zo_fixed_update_time; // seconds per simulation step; <= 0 selects variable steps

// When set, also receives every line a script logs with `log` (without the
// newline); the development link forwards them to the tool.
extern void (*zo_script_log_hook)(const char* line);

// When set, zo.Time() returns what the hook makes of the clock's reading
// (seconds): a recording notes each value, a replay gives back recorded ones.
extern double (*zo_time_hook)(double seconds);
