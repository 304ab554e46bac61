// WAV bytes for tests, made independently of the engine's reader, and the
// analysis of recorded output: where the sound is and how loud.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A canonical PCM file: RIFF, WAVE, a 16-byte fmt chunk, `extra` (whole
// chunks placed between fmt and data), the data chunk, then `trailer`.
std::string wav_bytes(int channels, int bits, int rate, const std::string& data, const std::string& extra = "",
                      const std::string& trailer = "");
// 16-bit signed values of a sine of `hz` at `amplitude` (0..1 of full
// scale), the same in every channel.
std::string sine_pcm16(double seconds, double hz, double amplitude, int rate = 44100, int channels = 1);
// A chunk: four-character id, little-endian size, the bytes.
std::string chunk(const std::string& id, const std::string& bytes);
std::string le32(uint32_t v);

// The first channel of a recorded 16-bit WAV file (plain or extensible fmt),
// as values in -1..1; empty when the file cannot be read.
struct Recording {
  int rate = 0;
  std::vector<float> left;
};
Recording read_recording(const std::string& path);

// A stretch of sound: consecutive 10 ms windows whose peak is above the
// threshold, gaps shorter than `min_gap` seconds bridged.
struct Segment {
  double start, end;  // seconds from the start of the recording
  float peak;         // the loudest value in it
  double length() const { return end - start; }
};
std::vector<Segment> sound_segments(const Recording& r, float threshold = 0.02f, double min_gap = 0.03);
// The largest absolute value between two times.
float peak_between(const Recording& r, double from, double to);
