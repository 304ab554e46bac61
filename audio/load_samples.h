// zo.LoadSamples(names): reads each name's sound file from the resource
// directory (name.ogg if it exists, else name.wav) and returns a table of
// samples keyed by name. A sound that cannot be loaded is logged and left
// out of the table; it is never a script error.
#pragma once

#include <lua.hpp>

class ZOAudioSample;

int zo_LoadSamples(lua_State* L);

// Loads the file at `path` as a sample named `name`, chosen by the path's
// ending (".wav" or ".ogg"). On success pushes the sample and returns it;
// otherwise logs why and returns null with nothing pushed.
ZOAudioSample* zoReadAudioSample(lua_State* L, const char* path, const char* name);
