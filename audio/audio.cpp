#include "audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#ifdef __EMSCRIPTEN__
// The browser's OpenAL pauses a device (its AudioContext) through the
// ALC_SOFT_pause_device entries, under these names; alcSuspendContext does
// nothing there.
extern "C" void emscripten_alcDevicePauseSOFT(ALCdevice* device);
extern "C" void emscripten_alcDeviceResumeSOFT(ALCdevice* device);
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/source_pool.h"
#include "base/util.h"

static ALCdevice* audio_device = nullptr;
static ALCcontext* audio_context = nullptr;
static bool audio_is_suspended = false;
#ifndef __EMSCRIPTEN__
// The process that opened the device: only it has the mixer thread.
static pid_t audio_pid = 0;
#endif

static const struct {
  int value;
  const char* name;
} error_names[] = {
    {AL_NO_ERROR, "AL_NO_ERROR"},
    {AL_INVALID_NAME, "AL_INVALID_NAME"},
    {AL_INVALID_ENUM, "AL_INVALID_ENUM"},
    {AL_INVALID_VALUE, "AL_INVALID_VALUE"},
    {AL_INVALID_OPERATION, "AL_INVALID_OPERATION"},
    {AL_OUT_OF_MEMORY, "AL_OUT_OF_MEMORY"},
};

const char* zoALErrorName(int error) {
  for (const auto& e : error_names)
    if (e.value == error) return e.name;
  return "unknown";
}

// The path from the source tree's root ("audio/track.cpp"), whatever
// directory the build ran in.
static const char* source_name(const char* file) {
  const char* found = nullptr;
  for (const char* p = strstr(file, "audio/"); p; p = strstr(p + 1, "audio/")) found = p;
  return found ? found : file;
}

static const struct {
  int value;
  const char* name;
} alc_error_names[] = {
    {ALC_NO_ERROR, "ALC_NO_ERROR"},
    {ALC_INVALID_DEVICE, "ALC_INVALID_DEVICE"},
    {ALC_INVALID_CONTEXT, "ALC_INVALID_CONTEXT"},
    {ALC_INVALID_ENUM, "ALC_INVALID_ENUM"},
    {ALC_INVALID_VALUE, "ALC_INVALID_VALUE"},
    {ALC_OUT_OF_MEMORY, "ALC_OUT_OF_MEMORY"},
};

// Context switches report through the device: with no context current the
// AL error flag cannot be read at all.
static int check_alc_error(const char* file, int line) {
  ALCenum error = alcGetError(audio_device);
  if (error == ALC_NO_ERROR) return 0;
  const char* name = "unknown";
  for (const auto& e : alc_error_names)
    if (e.value == error) name = e.name;
  zoLog("%s:%d: OpenAL error: %s", source_name(file), line, name);
  return error;
}
#define zoCheckALCError() check_alc_error(__FILE__, __LINE__)

int zoCheckALErrorAt(const char* file, int line) {
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) zoLog("%s:%d: OpenAL error: %s", source_name(file), line, zoALErrorName(error));
  return error;
}

bool zoAudioAvailable() { return audio_context != nullptr; }
bool zoAudioIsSuspended() { return audio_is_suspended; }

#ifndef __EMSCRIPTEN__
// An exit with the device still open (an abort, a script's fatal error)
// closes it first; otherwise the library complains on standard error about a
// device left open, after the engine's last line. A process forked from the
// one holding the device (a test's child) has no mixer thread to stop, so
// closing could wait forever: it leaves without library teardown instead.
static void close_at_exit(int status, void*) {
  if (!audio_device) return;
  if (getpid() != audio_pid) {
    fflush(nullptr);
    _exit(status);
  }
  if (audio_context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(audio_context);
    audio_context = nullptr;
  }
  alcCloseDevice(audio_device);
  audio_device = nullptr;
}

// ALSA's error handler, as its header declares it (the engine does not build
// against ALSA: the sound library loads it at run time, if at all).
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int err, const char* fmt, ...);
static void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Without a sound device the sound library and ALSA beneath it write pages of
// errors to standard error, where the engine says the one thing that matters
// (the game runs silent). Both are told to keep quiet before the first
// OpenAL call, which is when OpenAL Soft reads its log level, unless the user
// asked for the library's log with ALSOFT_LOGLEVEL: then ALSA speaks too.
static void quiet_sound_libraries() {
  if (getenv("ALSOFT_LOGLEVEL")) return;
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  // The handle stays open for the life of the process: closing it could
  // unload ALSA, and the handler with it, before the sound library loads it.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;  // no ALSA, no ALSA messages
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set_handler(ignore_alsa_error);
}
#endif

void zoAudioInit() {
#ifndef __EMSCRIPTEN__
  static bool first = true;
  if (first) {
    first = false;
    on_exit(close_at_exit, nullptr);
    quiet_sound_libraries();
  }
  audio_pid = getpid();
#endif
  audio_is_suspended = false;
  audio_device = alcOpenDevice(nullptr);
  if (!audio_device) {
    zoLog("No sound device: the game runs silent");
    return;
  }
  audio_context = alcCreateContext(audio_device, nullptr);
  if (!audio_context) {
    zoLog("Unable to create audio context");
    return;
  }
  alcMakeContextCurrent(audio_context);
  zoCheckALError();
}

void zoAudioGC() {
  if (!audio_is_suspended) zoUpdateSources();
  zoBuffersGC();
}

void zoAudioSuspend() {
  if (audio_is_suspended) return;
  if (audio_context) {
    alcMakeContextCurrent(nullptr);
    zoCheckALCError();
#ifdef __EMSCRIPTEN__
    emscripten_alcDevicePauseSOFT(audio_device);
#else
    alcSuspendContext(audio_context);
#endif
    zoCheckALCError();
  }
  audio_is_suspended = true;
}

void zoAudioResume() {
  if (!audio_is_suspended) return;
  if (audio_context) {
    alcMakeContextCurrent(audio_context);
    zoCheckALCError();
#ifdef __EMSCRIPTEN__
    emscripten_alcDeviceResumeSOFT(audio_device);
#else
    alcProcessContext(audio_context);
#endif
    zoCheckALCError();
  }
  audio_is_suspended = false;
}

void zoAudioTeardown() {
  // A suspended context is made current again so that its sources and
  // buffers can be deleted (the host resumes before closing its state).
  zoAudioResume();
  zoDestroySources();
  zoBuffersGC();
  if (audio_context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(audio_context);
    audio_context = nullptr;
  }
  if (audio_device) {
    alcCloseDevice(audio_device);
    audio_device = nullptr;
  }
  // Names left over belonged to the context just destroyed; a later context
  // may hand them out again, so they must not be deleted there.
  zoBuffersGC();
}
