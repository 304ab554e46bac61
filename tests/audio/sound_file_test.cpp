// The WAV and Ogg readers: the shared corpus of files made by other tools
// loads or fails with the expected message, and damaged input of every kind
// fails cleanly.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <ogg/ogg.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/load_samples.h"
#include "audio/sample.h"
#include "audio/sound_decode.h"
#include "support/script_host.h"
#include "support/test_support.h"
#include "support/wav_file.h"

namespace {

const std::string kCorpus = KELVANE_AUDIO_CORPUS_DIR;

struct CorpusCase {
  const char* file;
  // Empty: the file loads with the numbers below. Otherwise the one line
  // logged, with %s standing for the file's path.
  const char* message;
  int channels = 0, bits = 0, frequency = 0, bytes = 0;
};

const CorpusCase corpus[] = {
    {"hound/pcmwaveformat-16bit-44100Hz-mono.wav", "", 1, 16, 44100, 8},
    {"hound/pcmwaveformat-8bit-44100Hz-mono.wav", "", 1, 8, 44100, 4},
    {"hound/pcmwaveformat-16bit-44100Hz-mono-extra.wav", "", 1, 16, 44100, 8},
    {"hound/pcmwaveformat-24bit-4byte-48kHz-stereo.wav", "Unsupported bits per sample 24 in %s"},
    {"hound/waveformatex-16bit-44100Hz-mono.wav", "fmt chunk size is not 16"},
    {"hound/waveformatex-16bit-44100Hz-stereo.wav", "fmt chunk size is not 16"},
    {"hound/waveformatex-16bit-44100Hz-mono-extra.wav", "fmt chunk size is not 16"},
    {"hound/waveformatex-8bit-11025Hz-mono.wav", "fmt chunk size is not 16"},
    {"hound/waveformatex-ieeefloat-44100Hz-mono.wav", "fmt chunk size is not 16"},
    {"hound/waveformatextensible-24bit-192kHz-mono.wav", "fmt chunk size is not 16"},
    {"hound/waveformatextensible-24bit-4byte-48kHz-stereo.wav", "fmt chunk size is not 16"},
    {"hound/waveformatextensible-32bit-48kHz-stereo.wav", "fmt chunk size is not 16"},
    {"hound/waveformatextensible-ieeefloat-44100Hz-mono.wav", "fmt chunk size is not 16"},
    {"hound/pop.wav", "fmt chunk size is not 16"},
    {"hound/nonstandard-02.wav", "fmt chunk size is not 16"},
    {"hound/nonstandard-01.wav", "fmt chunk id not found in %s"},
    {"hound/pro_tools_bext.wav", "fmt chunk id not found in %s"},
    {"hound/reaper_bext.wav", "Data chunk not found in %s (found bext instead)"},
    {"hound/wav_agent_bext.wav", "Extra bytes at end of %s"},
    {"hound/fuzz/crash-24728523ef4be15c838293b676f6853e73723bf4.wav", "fmt chunk size is not 16"},
    {"hound/fuzz/crash-b8447179832529c48f9c6bf17feab6337bbc78ea.wav", "fmt chunk size is not 16"},
    {"hound/fuzz/crash-cbd757427cea12bd8a21f86cd8cf74d98ce56bee.wav", "fmt chunk size is not 16"},
    {"hound/fuzz/crash-e5471f5b58397287b509db7d026e95f1724454f5.wav", "fmt chunk size is not 16"},
    {"hound/fuzz/crash-e879de4eb4d206c59e21f0e01def16457af80fdc.wav", "fmt chunk id not found in %s"},
    {"hound/fuzz/oom-48ae4cd061ff8578ad3f23dc87624bd365cf5216.wav", "fmt chunk id not found in %s"},
    {"amethyst/boop.ogg", "", 1, 16, 44100, 9232 * 2},
    {"amethyst/confirm.ogg", "", 1, 16, 44100, 22067 * 2},
    {"amethyst/bounce.ogg", "", 1, 16, 44100, 11025 * 2},
    {"amethyst/score.ogg", "", 2, 16, 44100, 30474 * 4},
    {"amethyst/sound_test.ogg", "", 2, 16, 44100, 216896 * 4},
    {"amethyst/sound_test.wav", "Unable to read all bytes in %s: unexpected end of file"},
    {"generated/pcm16-stereo-44100.wav", "", 2, 16, 44100, 44100},
    {"generated/pcm8-stereo-22050.wav", "", 2, 8, 22050, 11026},
    // 1001 bytes of data and the pad byte after them, which is no sample.
    {"generated/pcm8-mono-8000-odd-length.wav", "", 1, 8, 8000, 1001},
    {"generated/pcm24-mono-48000-wavpcm.wav", "Unsupported bits per sample 24 in %s"},
    {"generated/pcm16-quad-44100-wavpcm.wav", "Unsupported number of channels: 4 in %s"},
    {"generated/pcm24-stereo-44100-extensible.wav", "fmt chunk size is not 16"},
    {"generated/ulaw-mono-8000-fact.wav", "fmt chunk size is not 16"},
    {"generated/vorbis-mono-22050.ogg", "", 1, 16, 22050, 22050},
    {"generated/vorbis-stereo-48000.ogg", "", 2, 16, 48000, 384000},
    // Four channels are mixed down to stereo: 11025 frames of two values.
    {"generated/vorbis-quad-44100.ogg", "", 2, 16, 44100, 11025 * 4},
    {"generated/vorbis-empty.ogg", "Unable to decode vorbis file %s"},
    // Only the first of two chained streams is decoded.
    {"generated/vorbis-chained-mono-then-stereo.ogg", "", 1, 16, 22050, 22050},
    // Cut inside its last page: what decodes is kept.
    {"generated/vorbis-stereo-48000-truncated.ogg", "", 2, 16, 48000, 50880 * 4},
};

std::string with_path(const char* message, const std::string& path) {
  std::string text = message;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

class SoundFile : public ScriptTest {};

TEST_F(SoundFile, CorpusLoadsOrFailsAsExpected) {
  setup();
  for (const CorpusCase& c : corpus) {
    SCOPED_TRACE(c.file);
    const std::string path = kCorpus + "/" + c.file;
    testing::internal::CaptureStderr();
    ZOAudioSample* sample = zoReadAudioSample(L, path.c_str(), "name");
    const std::string log = testing::internal::GetCapturedStderr();
    if (*c.message) {
      EXPECT_EQ(sample, nullptr);
      EXPECT_EQ(log, with_path(c.message, path) + "\n");
      continue;
    }
    ASSERT_NE(sample, nullptr) << log;
    EXPECT_EQ(log, "");
    EXPECT_STREQ(sample->name, "name");
    EXPECT_EQ(sample->channels(), c.channels);
    EXPECT_EQ(sample->bitsPerDataPoint(), c.bits);
    EXPECT_EQ(sample->dataPointsPerSec(), c.frequency);
    EXPECT_EQ(sample->bytes(), c.bytes);
    // OpenAL holds exactly that.
    ALint size = -1, frequency = -1, channels = -1;
    alGetBufferi(sample->buffer_id, AL_SIZE, &size);
    alGetBufferi(sample->buffer_id, AL_FREQUENCY, &frequency);
    alGetBufferi(sample->buffer_id, AL_CHANNELS, &channels);
    EXPECT_EQ(size, c.bytes);
    EXPECT_EQ(frequency, c.frequency);
    EXPECT_EQ(channels, c.channels);
    lua_pop(L, 1);
  }
}

// Decodes from memory, returning the one line logged ("" on success).
std::string decode_wav(const std::string& bytes, ZODecodedSound* out = nullptr) {
  ZODecodedSound local;
  testing::internal::CaptureStderr();
  const bool ok = zoDecodeWav(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "f.wav",
                              out ? out : &local);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, log.empty()) << log;
  return log;
}

TEST(WavReader, LayoutCases) {
  const std::string pcm = sine_pcm16(0.01, 440, 0.5);
  const std::string list = chunk("LIST", std::string(26, 'x'));
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"plain", wav_bytes(1, 16, 44100, pcm), ""},
      {"LIST before data", wav_bytes(1, 16, 44100, pcm, list), ""},
      {"odd LIST size, no pad byte", wav_bytes(1, 16, 44100, pcm, chunk("LIST", "abc")), ""},
      {"empty data", wav_bytes(2, 8, 8000, ""), ""},
      {"fact before data", wav_bytes(1, 16, 44100, pcm, chunk("fact", le32(441))),
       "Data chunk not found in f.wav (found fact instead)\n"},
      {"two LIST chunks", wav_bytes(1, 16, 44100, pcm, list + list),
       "Data chunk not found in f.wav (found LIST instead)\n"},
      {"unprintable chunk id", wav_bytes(1, 16, 44100, pcm, std::string("\x01\x02zz", 4) + le32(0)),
       "Data chunk not found in f.wav (found ??zz instead)\n"},
      {"a chunk after the data", wav_bytes(1, 16, 44100, pcm, "", chunk("LIST", "ab")),
       "Extra bytes at end of f.wav\n"},
      {"3 channels", wav_bytes(3, 16, 44100, pcm), "Unsupported number of channels: 3 in f.wav\n"},
      {"0 channels", wav_bytes(0, 16, 44100, pcm), "Unsupported number of channels: 0 in f.wav\n"},
      {"32 bits", wav_bytes(1, 32, 44100, pcm), "Unsupported bits per sample 32 in f.wav\n"},
      {"not RIFF", "RIFX" + wav_bytes(1, 16, 44100, pcm).substr(4), "RIFF chunk id not found in f.wav\n"},
      {"not WAVE", wav_bytes(1, 16, 44100, pcm).replace(8, 4, "AVI "), "WAVE format id not found in f.wav\n"},
      {"float format", wav_bytes(1, 16, 44100, pcm).replace(20, 2, "\x03\x00", 2), "Format id should be 1 for PCM\n"},
      {"empty file", "", "RIFF chunk id not found in f.wav\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_wav(c.bytes), c.message);
  }
  ZODecodedSound sound;
  const std::string bytes = wav_bytes(2, 16, 22050, pcm, list);
  ASSERT_EQ(decode_wav(bytes, &sound), "");
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.bits, 16);
  EXPECT_EQ(sound.frequency, 22050);
  EXPECT_EQ(sound.size, static_cast<int>(pcm.size()));
  EXPECT_EQ(memcmp(sound.data, pcm.data(), pcm.size()), 0);
  EXPECT_EQ(sound.decoded, nullptr) << "WAV data is used where it lies";
}

// RIFF pads an odd-sized chunk with one byte: after odd-sized data that one
// byte may follow (whatever its value), and is not part of the sound;
// anything else after the data is refused.
TEST(WavReader, PadByteAfterOddSizedData) {
  const struct {
    const char* what;
    std::string data, trailer;
    const char* message;
  } cases[] = {
      {"odd, pad byte", "abc", std::string(1, '\0'), ""},
      {"odd, pad byte not zero", "abc", "z", ""},
      {"odd, no pad byte", "abc", "", ""},
      {"odd, two bytes after", "abc", std::string(2, '\0'), "Extra bytes at end of f.wav\n"},
      {"odd, pad byte and a chunk", "abc", std::string(1, '\0') + chunk("LIST", "ab"),
       "Extra bytes at end of f.wav\n"},
      {"even, one byte after", "abcd", std::string(1, '\0'), "Extra bytes at end of f.wav\n"},
      {"empty, one byte after", "", std::string(1, '\0'), "Extra bytes at end of f.wav\n"},
      {"one sample, pad byte", "a", std::string(1, '\0'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZODecodedSound sound;
    const std::string bytes = wav_bytes(1, 8, 22050, c.data, "", c.trailer);
    EXPECT_EQ(decode_wav(bytes, &sound), c.message);
    if (*c.message) continue;
    ASSERT_EQ(sound.size, static_cast<int>(c.data.size())) << "the pad byte is no sample";
    EXPECT_EQ(std::string(static_cast<const char*>(sound.data), c.data.size()), c.data);
  }
}

// Sizes a file declares are checked against the bytes it really has before
// anything is allocated or skipped.
TEST(WavReader, DeclaredSizesBeyondTheFile) {
  const std::string pcm = sine_pcm16(0.01, 440, 0.5);
  std::string huge_data = wav_bytes(1, 16, 44100, pcm);
  huge_data.replace(40, 4, le32(0x7ffffff0));
  std::string negative_data = wav_bytes(1, 16, 44100, pcm);
  negative_data.replace(40, 4, le32(0xfffffff0));
  std::string huge_list = wav_bytes(1, 16, 44100, pcm, chunk("LIST", "abcd"));
  huge_list.replace(40, 4, le32(0x7ffffff0));
  std::string negative_list = huge_list;
  negative_list.replace(40, 4, le32(0x80000000));
  std::string list_to_the_end = wav_bytes(1, 16, 44100, "", chunk("LIST", "abcd"));
  list_to_the_end.resize(48);
  EXPECT_EQ(decode_wav(huge_data), "Unable to read all bytes in f.wav: unexpected end of file\n");
  EXPECT_EQ(decode_wav(negative_data), "Data chunk size -16 in f.wav is negative\n");
  EXPECT_EQ(decode_wav(huge_list), "LIST chunk size 2147483632 in f.wav runs past the end of the file\n");
  EXPECT_EQ(decode_wav(negative_list), "LIST chunk size -2147483648 in f.wav is negative\n");
  EXPECT_EQ(decode_wav(list_to_the_end), "Data chunk not found in f.wav (found  instead)\n");
}

// Every cut of a valid file fails with a message; only the whole file loads.
TEST(WavReader, EveryTruncationFails) {
  const std::string bytes = wav_bytes(1, 16, 44100, sine_pcm16(0.001, 440, 0.5), chunk("LIST", "abcd"));
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_NE(decode_wav(bytes.substr(0, n)), "");
  }
  EXPECT_EQ(decode_wav(bytes), "");
}

// Every cut of real Ogg files fails cleanly or decodes what it can, and
// nothing the decoder set up before failing is left behind.
TEST(OggReader, CutFilesFailCleanly) {
  for (const char* file : {"generated/vorbis-mono-22050.ogg", "generated/vorbis-quad-44100.ogg", "amethyst/score.ogg"}) {
    SCOPED_TRACE(file);
    const std::string bytes = read_file(kCorpus + "/" + file);
    ASSERT_FALSE(bytes.empty());
    auto decode = [](const std::string& b) {
      ZODecodedSound sound;
      testing::internal::CaptureStderr();
      const bool ok = zoDecodeOgg(reinterpret_cast<const unsigned char*>(b.data()), b.size(), "f.ogg", &sound);
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_EQ(log, ok ? "" : "Unable to decode vorbis file f.ogg\n");
      if (ok) {
        EXPECT_EQ(sound.data, sound.decoded.get());
        EXPECT_EQ(sound.size % (2 * sound.channels), 0);
      }
      return ok;
    };
    EXPECT_TRUE(decode(bytes));
    EXPECT_FALSE(decode(""));
    EXPECT_FALSE(decode(bytes.substr(0, 50)));
    for (size_t n = 0; n < bytes.size(); n += 7) decode(bytes.substr(0, n));
  }
}

// A damaged file on which the decoder's seekable opening leaks (found by
// fuzz/ogg_fuzz, kept in its seed corpus): refused, with nothing left
// behind for the leak checker of the sanitizer build.
TEST(OggReader, DamagedFileFromTheFuzzCorpusIsRefused) {
  const std::string bytes = read_file(std::string(KELVANE_SOURCE_DIR) + "/fuzz/corpus/ogg/damaged-open-leak.ogg");
  ASSERT_FALSE(bytes.empty());
  ZODecodedSound sound;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zoDecodeOgg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "f.ogg", &sound));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to decode vorbis file f.ogg\n");
  EXPECT_EQ(sound.decoded, nullptr);
}

// Sets the checksum of every whole page, so that damage reaches the Vorbis
// packets instead of stopping at the page checks.
void set_page_checksums(std::string* bytes) {
  auto* b = reinterpret_cast<unsigned char*>(&(*bytes)[0]);
  for (size_t pos = 0; pos + 27 <= bytes->size();) {
    if (memcmp(b + pos, "OggS", 4) != 0) {
      ++pos;
      continue;
    }
    const size_t header = 27 + b[pos + 26];
    size_t body = 0;
    for (size_t i = 27; i < header && pos + i < bytes->size(); ++i) body += b[pos + i];
    if (pos + header + body > bytes->size()) break;
    ogg_page page{b + pos, static_cast<long>(header), b + pos + header, static_cast<long>(body)};
    ogg_page_checksum_set(&page);
    pos += header + body;
  }
}

// Copies of a real file with a few 4-byte runs overwritten at random (a
// fixed seed; every other copy with its page checksums set right) either
// load, as whole 16-bit frames, or are refused with the one message; the
// sanitizer build shows any memory fault on the way.
TEST(OggReader, DamagedFilesLoadOrAreRefused) {
  const std::string bytes = read_file(kCorpus + "/generated/vorbis-mono-22050.ogg");
  ASSERT_GT(bytes.size(), 100u);
  std::mt19937 random(20261215);
  int loaded = 0, refused = 0;
  for (int copy = 0; copy < 400; ++copy) {
    std::string damaged = bytes;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      const size_t at = random() % (damaged.size() - 4);
      for (int i = 0; i < 4; ++i) damaged[at + i] = static_cast<char>(random());
    }
    if (copy % 2) set_page_checksums(&damaged);
    SCOPED_TRACE(copy);
    ZODecodedSound sound;
    testing::internal::CaptureStderr();
    const bool ok =
        zoDecodeOgg(reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(), "f.ogg", &sound);
    const std::string log = testing::internal::GetCapturedStderr();
    if (!ok) {
      EXPECT_EQ(log, "Unable to decode vorbis file f.ogg\n");
      ++refused;
      continue;
    }
    ++loaded;
    EXPECT_EQ(log, "");
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.bits, 16);
    EXPECT_EQ(sound.data, sound.decoded.get());
    EXPECT_GT(sound.size, 0);
    EXPECT_EQ(sound.size % 2, 0);
    EXPECT_LE(sound.size, 64 * 22050) << "no more than the pages can hold";
  }
  // Damage to the audio packets mostly still decodes; damage to the setup
  // headers, or to a page whose checksum then fails, is refused.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
