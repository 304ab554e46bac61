// Sound output through OpenAL. What a game writes:
//
//   local sounds = zo.LoadSamples{"click", "music"}   -- click.ogg or click.wav
//   sounds.click:Play(pitch, gain)                     -- once, nothing to keep
//   local track = zo.Track(0.8)                        -- gain, pitch, loop
//   track:Queue(sounds.music)  track:SetLoop(true)  track:Play()
//   layer:Insert(track)                                -- plays while active
//
// Script requests (play, pause, stop, rewind) are recorded at once and
// applied to OpenAL in one place, zoAudioGC, once per simulation step.
// Without a device every entry still works and is silent.
#pragma once

// Host-facing: set-up before the Lua state exists, the per-step clean-up,
// suspend/resume, and teardown after the Lua state was closed (every sample
// and track has been destroyed by then).
void zoAudioInit();
void zoAudioGC();
void zoAudioSuspend();
void zoAudioResume();
void zoAudioTeardown();

// True while a context exists: only then is OpenAL called at all.
bool zoAudioAvailable();
bool zoAudioIsSuspended();

// Reads the OpenAL error flag and, if set, logs "<file>:<line>: OpenAL
// error: <name>". Returns the error (0 when none).
int zoCheckALErrorAt(const char* file, int line);
#define zoCheckALError() zoCheckALErrorAt(__FILE__, __LINE__)
// The name logged for an OpenAL error value ("AL_INVALID_NAME" ...).
const char* zoALErrorName(int error);
