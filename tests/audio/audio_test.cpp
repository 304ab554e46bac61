// Samples, tracks and the per-step request cycle, through the real script
// host and OpenAL (tests run with a device that plays into nothing).
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "audio/audio.h"
#include "audio/sample.h"
#include "audio/source_pool.h"
#include "audio/track.h"
#include "host/lua_host.h"
#include "support/script_host.h"
#include "support/wav_file.h"

namespace {

// Script calls only record what a track should do; zoAudioGC() stands for the end of a step and
// carries the requests out. So the tests run a script, call zoAudioGC(), then ask OpenAL itself
// for the source's state. The samples loaded in SetUp stay in the script global `s`, and a track
// sounds once it hangs under zo.root.
class Audio : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Short and long tones, and one of another format.
    game_.write("short.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.05, 440, 0.5)));
    game_.write("half.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.5, 440, 0.5)));
    game_.write("long.wav", wav_bytes(1, 16, 44100, sine_pcm16(4, 440, 0.5)));
    game_.write("stereo.wav", wav_bytes(2, 16, 44100, sine_pcm16(1, 440, 0.5, 44100, 2)));
    // The sound files are written before this point so that the LoadSamples call below finds them.
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without a device or
    // samples.
    setup();
    ASSERT_TRUE(zoAudioAvailable()) << "the tests need a device (ALSOFT_DRIVERS=null)";
    ASSERT_EQ(run("s = zo.LoadSamples{'short', 'half', 'long', 'stereo'}"), "");
  }

  // The pointer outlives the pop only because the script global still refers to the userdata.
  // Fetch it again after a script reassigns the global or lets the track be collected.
  ZOTrack* track(const char* global) {
    lua_getglobal(L, global);
    auto* t = static_cast<ZOTrack*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return t;
  }
  // The 0 set beforehand is none of the OpenAL states, so a failed query cannot pass for a real
  // one.
  static ALint al_state(ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }
  ALint state(const char* global) { return al_state(track(global)->source->source_id); }
  // Polls until `done` holds; false after a generous limit (never a timing
  // assertion: only a hang fails).
  static bool wait_for(const std::function<bool()>& done) {
    // 3000 rounds of 5 ms give at least 15 seconds, against 4 seconds for the longest sample.
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(Audio, TrackPlaysOnlyWhileItsNodeIsActive) {
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.long) t:Play()"), "");
  // The play request is already made, but the track is not under zo.root yet, so this step must
  // leave the source untouched. The request is kept and takes effect in the step after the track
  // is attached.
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_INITIAL) << "not in the active scene";
  ASSERT_EQ(run("zo.root.child = t"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_PLAYING);

  // Deactivation pauses and remembers; reactivation resumes.
  ASSERT_EQ(run("zo.root.child = nil"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_PAUSED);
  ASSERT_EQ(run("zo.root.child = t"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_PLAYING);

  // A paused or stopped track stays silent through a deactivation.
  for (const char* request : {"t:Pause()", "t:Stop()"}) {
    SCOPED_TRACE(request);
    ASSERT_EQ(run(request), "");
    zoAudioGC();
    ASSERT_EQ(run("zo.root.child = nil"), "");
    zoAudioGC();
    ASSERT_EQ(run("zo.root.child = t"), "");
    zoAudioGC();
    // Pause and Stop leave different silent states, so the check only rules out playing.
    EXPECT_NE(state("t"), AL_PLAYING);
    ASSERT_EQ(run("t:Play()"), "");
    zoAudioGC();
    EXPECT_EQ(state("t"), AL_PLAYING);
  }

  // A pause asked for before activation cancels the play asked for before it.
  ASSERT_EQ(run("u = zo.Track() u:Queue(s.long) u:Play() u:Pause() zo.root.child = u"), "");
  zoAudioGC();
  EXPECT_NE(state("u"), AL_PLAYING);
}

TEST_F(Audio, StopAndPlayInOneStepOnlyRewind) {
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.long) zo.root.child = t t:Play()"), "");
  zoAudioGC();
  ASSERT_EQ(state("t"), AL_PLAYING);
  // Both requests fall between two steps, so the step sees a track that is to play, as before,
  // plus a rewind. Rewinding puts an OpenAL source in AL_INITIAL, and it is not started again.
  ASSERT_EQ(run("t:Stop() t:Play()"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_INITIAL);
  // With a step in between, stop then play starts again.
  ASSERT_EQ(run("t:Stop()"), "");
  zoAudioGC();
  ASSERT_EQ(run("t:Play()"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_PLAYING);
}

TEST_F(Audio, RewindRestartsAFinishedQueueAndKeepsAPausedTrackPaused) {
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.half) zo.root.child = t t:Play()"), "");
  zoAudioGC();
  // The half-second sample runs out by itself, which OpenAL reports as AL_STOPPED although the
  // script never asked for a stop.
  ASSERT_TRUE(wait_for([&] { return state("t") == AL_STOPPED; }));
  // Play is still the request in force: asking again changes nothing.
  ASSERT_EQ(run("t:Play()"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_STOPPED);
  ASSERT_EQ(run("t:Rewind()"), "");
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_PLAYING);

  ASSERT_EQ(run("t:Pause()"), "");
  zoAudioGC();
  ASSERT_EQ(run("t:Rewind()"), "");
  zoAudioGC();
  EXPECT_NE(state("t"), AL_PLAYING);
  // Starting from -1 keeps a failed query from looking like a rewound source.
  ALint offset = -1;
  alGetSourcei(track("t")->source->source_id, AL_SAMPLE_OFFSET, &offset);
  EXPECT_EQ(offset, 0);
}

TEST_F(Audio, QueueAndDequeueCounts) {
  // A track's environment table holds one reference per queued entry, which keeps the samples from
  // being collected while they are queued. refs() counts the entries for one sample, so two queued
  // copies must give 2.
  const char* count_refs =
      "function refs(t, sample) local n = 0 for _, v in pairs(debug.getfenv(t)) do "
      "if v == sample then n = n + 1 end end return n end";
  ASSERT_EQ(run(count_refs), "");
  // The optional count says how many times to queue the sample: 1 + 2 + 0 makes 3 entries, and the
  // count of 0 adds neither an entry nor a reference.
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.short) t:Queue(s.long, 2) t:Queue(s.long, 0)"), "");
  EXPECT_EQ(eval("t:NumQueued() .. ' ' .. t:NumPending() .. ' ' .. t:NumPlayed()"), "3 3 0");
  EXPECT_EQ(eval("refs(t, s.short) .. ' ' .. refs(t, s.long)"), "1 2");
  ASSERT_EQ(run("zo.root.child = t t:Play()"), "");
  zoAudioGC();
  // The short sample ends after 0.05 seconds and the next entry lasts 4, which leaves ample time
  // to check the counts with exactly one entry played.
  ASSERT_TRUE(wait_for([&] { return eval("t:NumPlayed()") != "0"; }));
  EXPECT_EQ(eval("t:NumPlayed() .. ' ' .. t:NumPending()"), "1 2");
  ASSERT_EQ(run("t:Dequeue()"), "");
  EXPECT_EQ(eval("t:NumQueued() .. ' ' .. refs(t, s.short) .. ' ' .. refs(t, s.long)"), "2 0 2");
  // The entry now sounding counts as pending, not played, so even a count of 10 must leave it and
  // its successor in the queue.
  ASSERT_EQ(run("t:Dequeue(10)"), "");
  EXPECT_EQ(eval("t:NumQueued()"), "2") << "nothing else has been played";

  // A larger count than was played removes what was played.
  ASSERT_EQ(run("u = zo.Track() u:Queue(s.short, 2) u:Queue(s.long) zo.root.child = u u:Play()"), "");
  zoAudioGC();
  ASSERT_TRUE(wait_for([&] { return eval("u:NumPlayed()") == "2"; }));
  ASSERT_EQ(run("u:Dequeue(0)"), "");
  EXPECT_EQ(eval("u:NumQueued()"), "3");
  ASSERT_EQ(run("u:Dequeue(10)"), "");
  // Of three entries the two played ones go, and both references to the short sample go with them;
  // the long one, still sounding, remains.
  EXPECT_EQ(eval("u:NumQueued() .. ' ' .. u:NumPending() .. ' ' .. refs(u, s.short)"), "1 1 0");
}

TEST_F(Audio, OneShotEntriesAreReclaimedAndReused) {
  ASSERT_EQ(run("s.short:Play() zo.PlaySampleOnce(s.short, 2, 0.5)"), "");
  // Each one-shot play takes a pool entry of its own, in order of the calls: index 0 has the
  // default settings, index 1 pitch 2 and gain 0.5.
  ASSERT_EQ(zoNumSources(), 2);
  ZOAudioSource* first = zoSourceAt(0);
  ZOAudioSource* second = zoSourceAt(1);
  EXPECT_EQ(al_state(first->source_id), AL_INITIAL) << "started by the next step, not at once";
  zoAudioGC();
  EXPECT_FALSE(first->is_free);
  ALfloat pitch = 0, gain = 0;
  alGetSourcef(second->source_id, AL_PITCH, &pitch);
  alGetSourcef(second->source_id, AL_GAIN, &gain);
  EXPECT_EQ(pitch, 2);
  EXPECT_EQ(gain, 0.5f);
  ASSERT_TRUE(wait_for([&] { return al_state(first->source_id) == AL_STOPPED && al_state(second->source_id) == AL_STOPPED; }));
  // A finished source is not given back at the moment it stops; it takes a step to notice that and
  // mark the entry free.
  zoAudioGC();
  EXPECT_TRUE(first->is_free);
  EXPECT_TRUE(second->is_free);
  // Reused, lowest index first, and reset to the defaults.
  ASSERT_EQ(run("t = zo.Track() s.short:Play()"), "");
  // The new track takes entry 0 and the one-shot entry 1, so the pool does not grow.
  EXPECT_EQ(zoNumSources(), 2);
  EXPECT_EQ(track("t")->source, first);
  EXPECT_EQ(eval("t.gain .. ' ' .. t.pitch .. ' ' .. tostring(t.loop)"), "1 1 false");
}

TEST_F(Audio, DroppedSampleKeepsSoundingAndItsBufferGoesAfterwards) {
  // In Lua 5.1 the first full collection runs the finalizer and the second frees the userdata. The
  // finalizer only lists the buffer for deletion, since OpenAL refuses to delete one that is
  // attached to a source.
  ASSERT_EQ(run("s.half:Play() s.half = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumBuffersToDelete(), 1);
  testing::internal::CaptureStderr();
  zoAudioGC();
  EXPECT_EQ(al_state(zoSourceAt(0)->source_id), AL_PLAYING);
  // The first step started the sound; this one runs with the buffer in use and must keep it listed
  // without logging an error.
  zoAudioGC();
  EXPECT_EQ(zoNumBuffersToDelete(), 1) << "still attached: kept for later";
  ASSERT_TRUE(wait_for([&] { return al_state(zoSourceAt(0)->source_id) == AL_STOPPED; }));
  // One step has to do both: release the stopped source from its buffer, then delete the buffer.
  // In the opposite order the count would still be 1 here.
  zoAudioGC();
  EXPECT_EQ(zoNumBuffersToDelete(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a buffer still in use is no error";
}

TEST_F(Audio, RequestsWaitWhileSuspended) {
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.long) zo.root.child = t t:Play()"), "");
  testing::internal::CaptureStderr();
  zoLuaSuspend();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  // With no current context OpenAL calls cannot work, so this step must do nothing and keep the
  // play request. The state is read only after resuming, because that query needs the context too.
  zoAudioGC();
  zoLuaResume();
  EXPECT_EQ(state("t"), AL_INITIAL);
  zoLuaSuspend();
  // Requests may be made while suspended. The track has never started, so the last of the three
  // decides and the first step after resuming plays it.
  ASSERT_EQ(run("t:Pause() t:Stop() t:Play()"), "");
  zoAudioGC();
  zoLuaResume();
  zoAudioGC();
  EXPECT_EQ(state("t"), AL_PLAYING);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Audio, TeardownWhileSuspendedLeavesNothingBehind) {
  // This leaves one of each kind for the teardown: a playing track, a one-shot whose sample is
  // still held, and a dropped sample not yet collected.
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.long) zo.root.child = t t:Play() s.half:Play() s.short = nil"), "");
  zoAudioGC();
  zoLuaSuspend();
  testing::internal::CaptureStderr();
  zoLuaTeardown();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(zoNumSources(), 0);
  EXPECT_EQ(zoNumBuffersToDelete(), 0);
  EXPECT_FALSE(zoAudioAvailable());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST_F(Audio, TrackFields) {
  ASSERT_EQ(run("t = zo.Track(0.5, 2, true)"), "");
  EXPECT_EQ(eval("t.gain .. ' ' .. t.pitch .. ' ' .. tostring(t.loop)"), "0.5 2 true");
  // Asking OpenAL directly, with no step in between, shows that the constructor's settings reach
  // the source at once, unlike play requests.
  const ALuint source = track("t")->source->source_id;
  ALint looping = 0;
  ALfloat gain = 0;
  alGetSourcei(source, AL_LOOPING, &looping);
  alGetSourcef(source, AL_GAIN, &gain);
  EXPECT_EQ(looping, 1);
  EXPECT_EQ(gain, 0.5f);
  // A nil loop argument counts as false and is not an error.
  ASSERT_EQ(run("zo.SetTrackLoop(t, nil) t.pitch = 0.5"), "");
  EXPECT_EQ(eval("t.pitch .. ' ' .. tostring(t.loop)"), "0.5 false");
  EXPECT_EQ(eval("zo.Track().gain .. ' ' .. zo.Track().pitch .. ' ' .. tostring(zo.Track().loop)"), "1 1 false");
}

TEST_F(Audio, SampleNumbers) {
  // 176400 bytes in frames of 4 (two channels of 2 bytes) are 44100 data points, which is 1 second
  // at 44100 Hz. A data point therefore covers both channels.
  game_.write("second.wav", wav_bytes(2, 16, 44100, std::string(176400, '\0')));
  EXPECT_EQ(eval("zo.SampleLength(zo.LoadSamples{'second'}.second)"), "1");
  EXPECT_EQ(eval("zo.SampleNumDataPoints(zo.LoadSamples{'second'}.second)"), "44100");
  EXPECT_EQ(eval("zo.SampleFrequency(s.short) .. ' ' .. s.half:Length()"), "44100 0.5");
}

// What audio tools write for an odd number of 8-bit samples: the data and
// the pad byte RIFF requires after it. The sound loads with exactly its
// samples and plays to its end.
TEST_F(Audio, OddSampleCountWithItsPadBytePlays) {
  std::string pcm8;
  // 8-bit WAV samples are unsigned with silence at 128, so the tone swings between 28 and 228.
  // 3969 samples at 22050 Hz last 0.18 seconds.
  for (int i = 0; i < 3969; ++i)
    pcm8 += static_cast<char>(128 + std::lround(100 * std::sin(2 * M_PI * 90 * i / 22050.0)));
  game_.write("odd.wav", wav_bytes(1, 8, 22050, pcm8, "", std::string(1, '\0')));
  EXPECT_EQ(logged("odd = zo.LoadSamples{'odd'}.odd"), "");
  EXPECT_EQ(eval("zo.SampleNumDataPoints(odd) .. ' ' .. zo.SampleFrequency(odd)"), "3969 22050");
  lua_getglobal(L, "odd");
  auto* sample = static_cast<ZOAudioSample*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ASSERT_NE(sample, nullptr);
  ALint size = 0;
  alGetBufferi(sample->buffer_id, AL_SIZE, &size);
  EXPECT_EQ(size, 3969) << "OpenAL holds the samples and not the pad byte";
  ASSERT_EQ(run("odd:Play()"), "");
  zoAudioGC();
  ASSERT_EQ(zoNumSources(), 1);
  const ALuint source = zoSourceAt(0)->source_id;
  ASSERT_TRUE(wait_for([&] { return al_state(source) == AL_STOPPED; }));
  ALint played = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &played);
  EXPECT_EQ(played, 1) << "played to its end";
}

TEST_F(Audio, ScriptErrors) {
  // Where both arguments of PlaySampleOnce are wrong, the number is reported first; the sample's
  // type is checked after that. In a list of names, false is an error, whereas nil ends the list.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"zo.PlayTrack()", "Expecting at least 1 args, got 0."},
      {"zo.PlayTrack(s.short)", "Expecting a value of type zo.Track at position 1"},
      {"zo.TrackDequeuePlayed({})", "Expecting a value of type zo.Track at position 1"},
      {"zo.QueueSampleInTrack(zo.Track())", "Expecting at least 2 args, got 1."},
      {"zo.QueueSampleInTrack(zo.Track(), zo.Track())", "Expecting a value of type zo.Sample at position 2"},
      {"zo.SampleLength(zo.Track())", "Expecting a value of type zo.Sample at position 1"},
      {"zo.PlaySampleOnce(zo.Track(), 'x')", "bad argument #2 to 'PlaySampleOnce' (number expected, got string)"},
      {"zo.PlaySampleOnce(zo.Track(), 1)", "Expecting a value of type zo.Sample at position 1"},
      {"zo.Sample()", "Don't create a sample directly. Use zo.LoadSamples instead."},
      {"zo.LoadSamples()", "Expecting at least 1 args, got 0."},
      {"zo.LoadSamples{'short', false}", "Expecting an array of strings."},
      {"zo.LoadSamples{{}}", "Expecting an array of strings."},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
}

TEST_F(Audio, LoadSamplesNamesAndFiles) {
  game_.write("both.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.05, 440, 0.5)));
  // The two files differ in frequency, 22050 against 44100, which tells which of them was loaded.
  game_.write("both.ogg", read_file(KELVANE_AUDIO_CORPUS_DIR "/generated/vorbis-mono-22050.ogg"));
  game_.write("7.wav", wav_bytes(1, 8, 8000, "abcd"));
  EXPECT_EQ(eval("zo.SampleFrequency(zo.LoadSamples{'both'}.both)"), "22050") << "the Ogg file comes first";
  // A missing name does not fail the call: it is logged with the .wav path, left out of the
  // result, and the other names still load.
  EXPECT_EQ(logged("r = zo.LoadSamples{'short', 'none'}"),
            "Unable to open resource " + game_.path() + "/none.wav\n");
  EXPECT_EQ(eval("r.none == nil and r.short ~= nil"), "true");
  EXPECT_EQ(eval("next(zo.LoadSamples{})"), "nil");
  // Reading stops at the first nil, so 'half' behind the gap is never loaded.
  EXPECT_EQ(eval("(function() local r = zo.LoadSamples{'short', nil, 'half'} return tostring(r.half) end)()"), "nil");
  // A number is accepted as a name and turned into a string, both for the file 7.wav and for the
  // key in the result. Four bytes of 8-bit mono are 4 data points.
  EXPECT_EQ(eval("zo.SampleNumDataPoints(zo.LoadSamples{7}['7'])"), "4");
  // Names are read through the __index metamethod, so a table that is itself empty can still
  // supply them.
  EXPECT_EQ(eval("zo.LoadSamples(setmetatable({}, {__index = function(_, i) return i == 1 and 'short' or nil end})).short ~= nil"),
            "true");
}

TEST_F(Audio, RefusedQueueIsLoggedWithItsSourceLine) {
  testing::internal::CaptureStderr();
  // OpenAL wants all buffers queued on one source to share a format, so stereo after mono is
  // refused. The script call itself still succeeds.
  ASSERT_EQ(run("t = zo.Track() t:Queue(s.short) t:Queue(s.stereo)"), "");
  const std::string log = testing::internal::GetCapturedStderr();
  // The match covers the whole log, so exactly one error line is allowed; the source line number
  // and the kind of AL_INVALID error are left open.
  EXPECT_TRUE(std::regex_match(log, std::regex("audio/source_pool\\.cpp:[0-9]+: OpenAL error: AL_INVALID_[A-Z]+\n")))
      << log;
  // NumQueued leaves out the refused entry, while the track's own list keeps it, so the two differ
  // from here on.
  EXPECT_EQ(eval("t:NumQueued()"), "1");
  EXPECT_EQ(track("t")->queued.size(), 2u) << "the refused entry is kept";
}

TEST(AudioErrors, Names) {
  EXPECT_STREQ(zoALErrorName(0), "AL_NO_ERROR");
  EXPECT_STREQ(zoALErrorName(AL_INVALID_NAME), "AL_INVALID_NAME");
  EXPECT_STREQ(zoALErrorName(AL_OUT_OF_MEMORY), "AL_OUT_OF_MEMORY");
  // An unlisted code yields a fixed text and not a null pointer, so the result can be put straight
  // into a log message.
  EXPECT_STREQ(zoALErrorName(0x1234), "unknown");
}

}  // namespace
