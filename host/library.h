// The global functions `import` and `log` and the library table `zo`.
#pragma once

#include <lua.hpp>

void zoLuaOpenLibrary(lua_State* L);

// When set, also receives every line a script logs with `log` (without the
// newline); the development link forwards them to the tool.
extern void (*zo_script_log_hook)(const char* line);

// When set, zo.Time() returns what the hook makes of the clock's reading
// (seconds): a recording notes each value, a replay gives back recorded ones.
extern double (*zo_time_hook)(double seconds);
