// The engine's sound as heard: OpenAL's wave-file backend records the mix
// of a real engine run, and the recording is checked for silence, sound,
// its loudness and its length. The games time themselves by a silent
// "clock" track whose played count follows the mixer, so nothing depends on
// how fast frames run; no test asserts a time.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <map>
#include <set>
#include <string>

#include "support/game.h"
#include "support/wav_file.h"

namespace {

// Loads the sounds, and starts the clock: 0.1 s of silence queued 60 times.
const char* const prelude =
    "s = zo.LoadSamples{'tone', 'quiet', 'loud', 'long', 'silence'}\n"
    "layer = zo.Layer()\n"
    "zo.root.child = layer\n"
    "clock = zo.Track()\n"
    "clock:Queue(s.silence, 60)\n"
    "layer:Insert(clock)\n"
    "clock:Play()\n"
    "local done = {}\n"
    // Runs f once, at the first step at which `tick` tenths of a second of
    // the clock have been played.
    "function at(tick, f) if clock:NumPlayed() >= tick and not done[tick] then done[tick] = true f() end end\n";

class Recorded : public testing::Test {
 protected:
  Recorded() : game_("") {
    game_.write("game/tone.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.3, 441, 0.5)));
    game_.write("game/quiet.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.2, 441, 0.25)));
    game_.write("game/loud.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.2, 441, 0.5)));
    game_.write("game/long.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.9, 441, 0.5)));
    game_.write("game/silence.wav", wav_bytes(1, 16, 44100, std::string(8820, '\0')));
  }

  // Runs `main_lua` (after the prelude) and reads what was heard.
  Recording record(const std::string& main_lua) {
    const std::string wav = game_.file("out.wav");
    game_.write("game/main.lua", std::string(prelude) + main_lua);
    game_.write("alsoft.conf",
                "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nfrequency=44100\n"
                "[wave]\nfile=" + wav + "\n");
    RunOptions o = game_.options(120);
    o.env["ALSOFT_DRIVERS"] = "";  // unset: the configuration file chooses
    o.env["ALSOFT_CONF"] = game_.file("alsoft.conf");
    RunResult r = run_process({kHeadless, game_.path()}, o);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "nothing logged, no OpenAL error";
    Recording recording = read_recording(wav);
    EXPECT_EQ(recording.rate, 44100);
    return recording;
  }

  static std::string describe(const std::vector<Segment>& segments) {
    std::string text;
    for (const Segment& s : segments)
      text += "[" + std::to_string(s.start) + ", " + std::to_string(s.end) + "] peak " + std::to_string(s.peak) + "\n";
    return text;
  }

  Game game_;
};

// A mono sample is heard in both channels a little above half its level.
constexpr float kMonoLow = 0.45f, kMonoHigh = 0.75f;

TEST_F(Recorded, OneShotPlaysOnceAtItsGain) {
  Recording r = record(
      "function zo.Advance()\n"
      "  at(2, function() s.tone:Play() end)\n"
      "  at(6, function() zo.PlaySampleOnce(s.tone, 1, 0.5) end)\n"
      "  at(11, zo.Quit)\n"
      "end\n");
  const auto segments = sound_segments(r);
  ASSERT_EQ(segments.size(), 2u) << describe(segments);
  EXPECT_GT(segments[0].start, 0.15) << "silence first";
  for (const Segment& s : segments) EXPECT_NEAR(s.length(), 0.3, 0.03) << describe(segments);
  EXPECT_GT(segments[0].peak, 0.5f * kMonoLow);
  EXPECT_LT(segments[0].peak, 0.5f * kMonoHigh);
  EXPECT_NEAR(segments[1].peak / segments[0].peak, 0.5, 0.05) << "gain 0.5";
  EXPECT_LT(peak_between(r, segments[1].end + 0.02, 1e9), 0.01f) << "silence after";
}

TEST_F(Recorded, QueuedSamplesPlayBackToBack) {
  Recording r = record(
      "t = zo.Track()\n"
      "t:Queue(s.quiet) t:Queue(s.loud)\n"
      "layer:Insert(t)\n"
      "function zo.Advance()\n"
      "  at(2, function() t:Play() end)\n"
      "  at(9, zo.Quit)\n"
      "end\n");
  const auto segments = sound_segments(r);
  ASSERT_EQ(segments.size(), 1u) << describe(segments);
  const Segment& s = segments[0];
  EXPECT_NEAR(s.length(), 0.4, 0.03);
  const float quiet = peak_between(r, s.start + 0.03, s.start + 0.17);
  const float loud = peak_between(r, s.start + 0.23, s.start + 0.37);
  EXPECT_NEAR(quiet / loud, 0.5, 0.05) << quiet << " then " << loud;
  EXPECT_GT(loud, 0.5f * kMonoLow);
  EXPECT_LT(loud, 0.5f * kMonoHigh);
}

// Paused by a request and by leaving the scene; each time it goes on from
// where it stopped, so the pieces add up to the sample's length.
TEST_F(Recorded, PausedAndDeactivatedTrackResumes) {
  Recording r = record(
      "t = zo.Track()\n"
      "t:Queue(s.long)\n"
      "layer:Insert(t)\n"
      "function zo.Advance()\n"
      "  at(2, function() t:Play() end)\n"
      "  at(4, function() t:Pause() end)\n"
      "  at(7, function() t:Play() end)\n"
      "  at(9, function() layer:Remove(t) end)\n"
      "  at(12, function() layer:Insert(t) end)\n"
      "  at(22, zo.Quit)\n"
      "end\n");
  const auto segments = sound_segments(r, 0.02f, 0.05);
  ASSERT_EQ(segments.size(), 3u) << describe(segments);
  double total = 0;
  for (const Segment& s : segments) total += s.length();
  EXPECT_NEAR(total, 0.9, 0.06) << describe(segments);
  for (size_t i = 1; i < segments.size(); ++i) EXPECT_GT(segments[i].start - segments[i - 1].end, 0.1);
}

// With no device every entry still works, silently, and nothing but the one
// line is logged.
TEST(Audio, NoDeviceIsSilentAndHarmless) {
  Game game(
      "local s = zo.LoadSamples{'tone'}\n"
      "log(string.format('%g %d %d', s.tone:Length(), zo.SampleNumDataPoints(s.tone), zo.SampleFrequency(s.tone)))\n"
      "local t = zo.Track(0.5, 2, true)\n"
      "t:Queue(s.tone, 2)\n"
      "zo.root.child = t\n"
      "t:Play() s.tone:Play(1, 0.5) t:Rewind()\n"
      "local steps = 0\n"
      "function zo.Advance()\n"
      "  steps = steps + 1\n"
      "  if steps == 2 then t:Pause() t:Stop() t:Play() t:Dequeue() end\n"
      "  if steps == 5 then\n"
      "    log(string.format('%d %d %d %g %g %s', t:NumQueued(), t:NumPlayed(), t:NumPending(), t.gain, t.pitch, tostring(t.loop)))\n"
      "    zo.Quit()\n"
      "  end\n"
      "end\n");
  game.write("game/tone.wav", wav_bytes(1, 16, 44100, sine_pcm16(0.5, 441, 0.5)));
  RunOptions o = game.options();
  o.env["ALSOFT_DRIVERS"] = "no-such-backend";
  RunResult r = run_process({kHeadless, game.path()}, o);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "No sound device: the game runs silent\n"
            "main.lua:2: 0.5 22050 44100\n"
            "main.lua:12: 2 0 2 0.5 2 true\n");
}

// However the device fails to open, the sound library and ALSA beneath it
// write nothing: the engine's one line says it all. A user who asks for the
// library's log with ALSOFT_LOGLEVEL gets it, ALSA's lines with it.
TEST(Audio, NoDeviceLogsOneLineAndTheLibrariesNothing) {
  Game game("zo.Quit()\n");
  // An ALSA set-up without a default device, whatever the machine has.
  game.write("asound.conf", "");
  const std::string alsa_conf = game.file("asound.conf");
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool library_log;
  };
  const Case cases[] = {
      {"no backend", {{"ALSOFT_DRIVERS", "none"}}, false},
      {"ALSA without a device", {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CONFIG_PATH", alsa_conf}}, false},
      {"the library's log asked for",
       {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CONFIG_PATH", alsa_conf}, {"ALSOFT_LOGLEVEL", "1"}},
       true},
  };
  // Without ALSA the sound library has no ALSA backend to fail loudly.
  if (!dlopen("libasound.so.2", RTLD_LAZY)) GTEST_SKIP() << "no ALSA library here";
  for (const Case& c : cases) {
    RunOptions o = game.options();
    o.env["ALSOFT_LOGLEVEL"] = "";
    for (const auto& [name, value] : c.env) o.env[name] = value;
    RunResult r = run_process({kHeadless, game.path()}, o);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(count_of(r.output, "No sound device: the game runs silent\n"), 1) << c.what << "\n" << r.output;
    if (c.library_log) {
      EXPECT_NE(r.output.find("AL lib: (EE) "), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("ALSA lib "), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.output, "No sound device: the game runs silent\n") << c.what;
    }
  }
}

// Every file of the shared corpus goes through the engine (built with the
// sanitizers, in that build) and what loads is played.
TEST(Audio, CorpusCannotCrashTheEngine) {
  Game game;
  std::set<std::string> names;
  for (const char* folder : {"hound", "hound/fuzz", "amethyst", "generated"}) {
    const std::string dir = std::string(KELVANE_SOURCE_DIR) + "/../shared/testdata/audio/" + folder;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (dirent* e = readdir(d)) {
      const std::string file = e->d_name;
      if (file.size() < 5 || (file.substr(file.size() - 4) != ".wav" && file.substr(file.size() - 4) != ".ogg")) continue;
      game.write("game/" + file, read_file(dir + "/" + file));
      names.insert(file.substr(0, file.size() - 4));
    }
    closedir(d);
  }
  std::string list;
  for (const std::string& n : names) list += "'" + n + "', ";
  game.write("game/main.lua",
             "local loaded = 0\n"
             "for _, sample in pairs(zo.LoadSamples{" + list + "}) do\n"
             "  loaded = loaded + 1\n"
             "  sample:Play()\n"
             "end\n"
             "log('loaded ' .. loaded)\n"
             "local steps = 0\n"
             "function zo.Advance() steps = steps + 1 if steps == 10 then zo.Quit() end end\n");
  RunResult r = game.run_headless({});
  ASSERT_EQ(r.status, 0) << r.output;
  // sound_test exists as .ogg and .wav: the Ogg file is the one read. The
  // odd-length WAV file loads without its pad byte.
  EXPECT_NE(r.output.find("main.lua:6: loaded 16\n"), std::string::npos) << r.output;
  EXPECT_EQ(count_of(r.output, "OpenAL error"), 0) << r.output;
}

}  // namespace
