/*
 * Turns sound names from a script into samples. A name is resolved to a path, the file is read
 * whole and decoded by its extension, and the sound is handed to an OpenAL buffer held by a new
 * Lua object. Failures to read, decode or buffer a file come back as null, and zo_LoadSamples
 * leaves that name out of its result and goes on with the next.
 */
#include "audio/load_samples.h"

#include <AL/al.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/sample.h"
#include "audio/sound_decode.h"
#include "base/resource.h"
#include "base/trace.h"
#include "base/util.h"
#include "object/binding.h"

namespace {

// The Ogg file if it exists, else the WAV path whether or not it exists.
std::string sound_path(const char* name) {
  // When neither file exists, the failure shows up later, as a log line about the WAV path.
  std::string ogg = zoResourcePath(name, ".ogg");
  if (zoResourceExists(ogg.c_str())) return ogg;
  return zoResourcePath(name, ".wav");
}

// The whole file in a malloc'd buffer, or null having logged why.
unsigned char* read_whole_file(const char* path, bool is_wav, int* size) {
  ZOResource* resource = zoOpenResource(path);
  if (!resource) {
    zoLog("Unable to open resource %s", path);
    return nullptr;
  }
  // Cleared so that the message reports this read, and saved before the close, which could
  // overwrite it.
  errno = 0;
  char* bytes = zoReadResourceAll(resource, size);
  const int read_error = errno;
  zoCloseResource(resource);
  if (!bytes) {
    if (is_wav)
      zoLog("Unable to read all bytes in %s: %s", path, strerror(read_error));
    else
      zoLog("Unable to decode vorbis file %s", path);
  }
  return reinterpret_cast<unsigned char*>(bytes);
}

// Anything but one channel counts as stereo and anything but 8 bits as 16, so the decoders must
// deliver one or two channels of 8 or 16 bits.
ALenum al_format(const ZODecodedSound& sound) {
  if (sound.channels == 1) return sound.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return sound.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Hands the sound to one new OpenAL buffer and pushes the sample holding
// it. Without a device the sample is made all the same, with no buffer.
ZOAudioSample* make_sample(lua_State* L, const ZODecodedSound& sound, const char* name) {
  ALuint buffer = 0;
  if (zoAudioAvailable()) {
    // Drops an error left by earlier calls, which would otherwise be blamed on alGenBuffers.
    alGetError();
    alGenBuffers(1, &buffer);
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) {
      alBufferData(buffer, al_format(sound), sound.data, sound.size, sound.frequency);
      error = alGetError();
    }
    if (error != AL_NO_ERROR) {
      zoLog("alBufferData returned error %x", error);
      // buffer is still 0 if no name was generated. The flag is read once more so that an error
      // from the deletion does not surface in a later check.
      if (buffer) alDeleteBuffers(1, &buffer);
      alGetError();
      return nullptr;
    }
  }
  const ZOSoundFormat format{sound.size, sound.bits, sound.channels, sound.frequency};
  return zoLuaNew<ZOAudioSample>(L, &ZOAudioSample_type_def, buffer, name, format);
}

ZOAudioSample* read_sound_file(lua_State* L, const char* path, const char* name, bool is_wav) {
  int size = 0;
  unsigned char* bytes = read_whole_file(path, is_wav, &size);
  if (!bytes) return nullptr;
  ZODecodedSound sound;
  const auto decode = is_wav ? zoDecodeWav : zoDecodeOgg;
  ZOAudioSample* sample = nullptr;
  if (decode(bytes, static_cast<size_t>(size), path, &sound)) sample = make_sample(L, sound, name);
  // Freed only after make_sample has passed the sound on, so sound.data may point into these
  // bytes.
  free(bytes);
  return sample;
}

}  // namespace

ZOAudioSample* zoReadAudioSample(lua_State* L, const char* path, const char* name) {
  const size_t length = strlen(path);
  // An ending takes four characters, so "a.wav" is the shortest kind of path accepted; this also
  // keeps the pointer below inside the string. The comparison is case-sensitive.
  if (length <= 4) {
    zoLog("Filename %s too short", path);
    return nullptr;
  }
  const char* ending = path + length - 4;
  if (strcmp(ending, ".wav") == 0) return read_sound_file(L, path, name, true);
  if (strcmp(ending, ".ogg") == 0) return read_sound_file(L, path, name, false);
  zoLog("Unrecognised audio file extension: %s", path);
  return nullptr;
}

int zo_LoadSamples(lua_State* L) {
  ZOTraceScope scope("load sounds");
  zoLuaCheckNArgs(L, 1);
  lua_settop(L, 1);
  lua_newtable(L);
  const int result = 2;
  for (int i = 1;; ++i) {
    lua_pushinteger(L, i);
    lua_gettable(L, 1);
    // The first nil ends the list: {"a", nil, "c"} loads only "a".
    if (lua_isnil(L, -1)) break;
    if (!lua_isstring(L, -1)) luaL_error(L, "Expecting an array of strings.");
    // A copy, since the converted name stays on the stack under the sample.
    const std::string name = lua_tostring(L, -1);
    const std::string path = sound_path(name.c_str());
    // On success the sample is on top of the stack and lua_setfield pops it; a repeated name
    // replaces the earlier sample. The settop then drops the name, so the stack does not grow with
    // the list.
    if (zoReadAudioSample(L, path.c_str(), name.c_str())) lua_setfield(L, result, name.c_str());
    lua_settop(L, result);
  }
  // Removes the nil that ended the loop, leaving the result table on top to be returned.
  lua_settop(L, result);
  return 1;
}

ZO_FUNCTION(LoadSamples, zo_LoadSamples);
