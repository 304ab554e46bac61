// One decoded sound in one OpenAL buffer. Only zo.LoadSamples makes samples.
#pragma once

#include <AL/al.h>
#include <lua.hpp>

#include "object/object.h"

ZO_DECLARE_TYPE(ZOAudioSample);

// The numbers of a decoded sound, kept with the sample so that its length
// can be told also when there is no device to ask.
struct ZOSoundFormat {
  int bytes;     // size of the data
  int bits;      // per value: 8 or 16
  int channels;  // 1 or 2
  int frequency; // frames per second
};

class ZOAudioSample : public ZOObject {
 public:
  ZOAudioSample();
  // Takes ownership of `buffer` (0 when there is no device); copies `name`.
  ZOAudioSample(ALuint buffer, const char* name, const ZOSoundFormat& format);
  ZOAudioSample(const ZOAudioSample&) = delete;
  ZOAudioSample& operator=(const ZOAudioSample&) = delete;
  // The buffer is deleted later: a source may still be playing it.
  ~ZOAudioSample() override;
  void init(lua_State* L) override;

  // Plays the whole sample once on a pool entry of its own; started by the
  // next zoAudioGC. Nothing holds the sample meanwhile.
  void play(float pitch, float gain);

  int bytes() const { return format.bytes; }
  int bitsPerDataPoint() const { return format.bits; }
  int channels() const { return format.channels; }
  int dataPointsPerSec() const { return format.frequency; }
  // Frames: one value per channel.
  int numDataPoints() const;
  // Seconds.
  double length() const;

  ALuint buffer_id;
  char* name;  // owned, may be null
  ZOSoundFormat format;
};

int zo_PlaySampleOnce(lua_State* L);
int zo_SampleLength(lua_State* L);
int zo_SampleNumDataPoints(lua_State* L);
int zo_SampleFrequency(lua_State* L);
