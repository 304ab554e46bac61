/*
 * Builds WAV files from little-endian pieces and measures recorded ones. read_recording walks the
 * chunks of a file and keeps the first channel as floats; peak_between and sound_segments then
 * turn times into sample positions through the recording's rate. A file that is not RIFF/WAVE
 * gives an empty Recording, in which both find silence.
 */
#include "support/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/test_support.h"

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  // Shifting fixes the byte order whatever the host's own is: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

static std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

std::string chunk(const std::string& id, const std::string& bytes) {
  return id + le32(static_cast<uint32_t>(bytes.size())) + bytes;
}

std::string wav_bytes(int channels, int bits, int rate, const std::string& data, const std::string& extra,
                      const std::string& trailer) {
  // Bytes per frame: 2 channels of 16 bits make 4, which at 44100 Hz gives 176400 bytes a second
  // in the header.
  const int block = channels * bits / 8;
  std::string fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
  std::string body = "WAVE" + chunk("fmt ", fmt) + extra + chunk("data", data) + trailer;
  // The RIFF size counts from "WAVE" onwards, without the 8 bytes of id and size before it.
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

std::string sine_pcm16(double seconds, double hz, double amplitude, int rate, int channels) {
  // Adding 0.5 rounds to the nearest frame, so a product that falls just under a whole number
  // loses none.
  const int frames = static_cast<int>(seconds * rate + 0.5);
  std::string data;
  data.reserve(static_cast<size_t>(frames) * channels * 2);
  for (int i = 0; i < frames; ++i) {
    const int v = static_cast<int>(std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) data += le16(static_cast<unsigned>(v) & 0xffff);
  }
  return data;
}

static uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The cast to unsigned char matters where char is signed: a byte above 127 would otherwise set
  // all the bits above it.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

Recording read_recording(const std::string& path) {
  Recording r;
  const std::string s = read_file(path);
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return r;
  int channels = 0, bits = 0, rate = 0;
  for (size_t at = 12; at + 8 <= s.size();) {
    const std::string id = s.substr(at, 4);
    size_t size = get32(s, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= s.size()) {
      channels = get32(s, body + 2) & 0xffff;
      rate = static_cast<int>(get32(s, body + 4));
      bits = get32(s, body + 14) & 0xffff;
    } else if (id == "data") {
      // A writer stopped early may leave the size unwritten: take what is there.
      size = std::min(size, s.size() - body);
      // Also taken when the data chunk comes before fmt, since channels is then still 0.
      if (channels < 1 || bits != 16) return r;
      r.rate = rate;
      // Steps by whole frames and reads only the first sample of each; an incomplete frame at the
      // end is dropped.
      for (size_t p = body; p + 2 * channels <= body + size; p += 2 * channels) {
        const int16_t v = static_cast<int16_t>(static_cast<unsigned char>(s[p]) | static_cast<unsigned char>(s[p + 1]) << 8);
        r.left.push_back(v / 32768.0f);
      }
      return r;
    }
    // Chunks start at even offsets, so one of 5 bytes is followed by a padding byte and takes 6.
    at = body + size + (size & 1);
  }
  return r;
}

float peak_between(const Recording& r, double from, double to) {
  float peak = 0;
  const size_t a = static_cast<size_t>(std::max(0.0, from) * r.rate);
  const size_t b = std::min(r.left.size(), static_cast<size_t>(std::max(0.0, to) * r.rate));
  for (size_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(r.left[i]));
  return peak;
}

std::vector<Segment> sound_segments(const Recording& r, float threshold, double min_gap) {
  std::vector<Segment> segments;
  if (r.rate <= 0) return segments;
  const size_t window = static_cast<size_t>(r.rate / 100);
  for (size_t start = 0; start + window <= r.left.size(); start += window) {
    float peak = 0;
    for (size_t i = start; i < start + window; ++i) peak = std::max(peak, std::fabs(r.left[i]));
    if (peak < threshold) continue;
    const double t0 = static_cast<double>(start) / r.rate, t1 = static_cast<double>(start + window) / r.rate;
    // Neighbouring windows have no gap and join. With the default min_gap a silence of 20 ms is
    // bridged and one of 40 ms starts a new segment.
    if (!segments.empty() && t0 - segments.back().end < min_gap) {
      segments.back().end = t1;
      segments.back().peak = std::max(segments.back().peak, peak);
    } else {
      segments.push_back({t0, t1, peak});
    }
  }
  return segments;
}
