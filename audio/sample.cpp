/*
 * Wraps one sound buffer as a script object and gives scripts its play, length, frame count and
 * frequency functions. A play borrows a temporary entry from the source pool, hands it the buffer
 * and records a play request; the sample keeps no pointer to that entry. The length figures come
 * from the stored format alone. Destruction passes the buffer to the pool's deferred deletion.
 */
#include "audio/sample.h"

#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/source_pool.h"
#include "object/arguments.h"
#include "object/binding.h"

ZO_TYPE(ZOAudioSample, "zo.Sample", "zo.Object");

ZOAudioSample::ZOAudioSample() : buffer_id(0), name(nullptr), format{0, 16, 1, 0} {}

ZOAudioSample::ZOAudioSample(ALuint buffer, const char* name_, const ZOSoundFormat& format_)
    : buffer_id(buffer), name(strdup(name_)), format(format_) {}

ZOAudioSample::~ZOAudioSample() {
  zoDeleteBufferLater(buffer_id);
  free(name);
}

// A script that tries gets a Lua error, which stops the game like any other
// unless the script catches it.
void ZOAudioSample::init(lua_State* L) {
  luaL_error(L, "Don't create a sample directly. Use zo.LoadSamples instead.");
}

void ZOAudioSample::play(float pitch, float gain) {
  // Being temporary, the entry is reclaimed by zoUpdateSources once it no longer plays, so there
  // is nothing to release here.
  ZOAudioSource* source = zoAcquireSource(true);
  source->queue_buffer(buffer_id);
  source->set_pitch(pitch);
  source->set_gain(gain);
  source->play();
}

int ZOAudioSample::numDataPoints() const {
  // 16-bit stereo takes 16 / 8 * 2 = 4 bytes a frame, so 176400 bytes make 44100 frames; an
  // incomplete last frame is not counted.
  const int frame = format.bits / 8 * format.channels;
  return frame > 0 ? format.bytes / frame : 0;
}

double ZOAudioSample::length() const {
  // Length at pitch 1: 22050 frames at 44100 per second give 0.5.
  return format.frequency > 0 ? static_cast<double>(numDataPoints()) / format.frequency : 0;
}

int zo_PlaySampleOnce(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const float pitch = static_cast<float>(zoArgOptNumber(L, 2, 1));
  const float gain = static_cast<float>(zoArgOptNumber(L, 3, 1));
  zo_expect_ZOAudioSample(L, 1)->play(pitch, gain);
  return 0;
}

int zo_SampleLength(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  lua_pushnumber(L, zo_expect_ZOAudioSample(L, 1)->length());
  return 1;
}

int zo_SampleNumDataPoints(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  lua_pushinteger(L, zo_expect_ZOAudioSample(L, 1)->numDataPoints());
  return 1;
}

int zo_SampleFrequency(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  lua_pushinteger(L, zo_expect_ZOAudioSample(L, 1)->dataPointsPerSec());
  return 1;
}

ZO_FUNCTION_METHOD(ZOAudioSample, Play, PlaySampleOnce);
ZO_FUNCTION_METHOD(ZOAudioSample, Length, SampleLength);

ZO_FUNCTION(PlaySampleOnce, zo_PlaySampleOnce);
ZO_FUNCTION(SampleNumDataPoints, zo_SampleNumDataPoints);
ZO_FUNCTION(SampleFrequency, zo_SampleFrequency);
ZO_FUNCTION(SampleLength, zo_SampleLength);
