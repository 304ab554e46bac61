// The Ogg Vorbis reader: the whole stream decoded in one call by
// stb_vorbis (linked from the system's stb library).
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "audio/sound_decode.h"
#include "host/util.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

// Where each channel goes in a stereo mix, by the Vorbis channel order for
// that many channels: 'L' left, 'R' right, 'C' both at half weight.
const char* channel_sides(int channels) {
  switch (channels) {
    case 3: return "LCR";
    case 4: return "LRLR";
    case 5: return "LCRLR";
    case 6: return "LCRLRC";
    case 7: return "LCRLRCC";
    case 8: return "LCRLRLRC";
    default: return nullptr;  // beyond 8 the order is the application's: alternate
  }
}

// Mixes `frames` interleaved frames of `channels` (> 2) values down to two,
// in place: each side is the weighted mean of the channels that feed it.
void mix_to_stereo(short* data, int frames, int channels) {
  const char* sides = channel_sides(channels);
  float left_weight[16 * 16], right_weight[16 * 16];
  float left_total = 0, right_total = 0;
  for (int c = 0; c < channels; ++c) {
    const char side = sides ? sides[c] : (c % 2 ? 'R' : 'L');
    left_weight[c] = side == 'L' ? 1.0f : side == 'C' ? 0.5f : 0.0f;
    right_weight[c] = side == 'R' ? 1.0f : side == 'C' ? 0.5f : 0.0f;
    left_total += left_weight[c];
    right_total += right_weight[c];
  }
  for (int f = 0; f < frames; ++f) {
    const short* in = data + static_cast<size_t>(f) * channels;
    float left = 0, right = 0;
    for (int c = 0; c < channels; ++c) {
      left += in[c] * left_weight[c];
      right += in[c] * right_weight[c];
    }
    // The frame is read whole before its two values are written over the
    // start of it or of an earlier frame.
    data[2 * f] = static_cast<short>(left / left_total);
    data[2 * f + 1] = static_cast<short>(right / right_total);
  }
}

}  // namespace

bool zoDecodeOgg(const unsigned char* bytes, size_t size, const char* path, ZODecodedSound* out) {
  int channels = 0, frequency = 0, frames = -1;
  short* output = nullptr;
  if (bytes && size > 0 && size <= INT_MAX)
    frames = stb_vorbis_decode_memory(bytes, static_cast<int>(size), &channels, &frequency, &output);
  if (frames <= 0 || channels < 1 || channels > 16 * 16 || !output) {
    free(output);
    zoLog("Unable to decode vorbis file %s", path);
    return false;
  }
  if (channels > 2) {
    mix_to_stereo(output, frames, channels);
    channels = 2;
  }
  const int64_t bytes_out = static_cast<int64_t>(channels) * frames * 2;
  if (bytes_out > INT_MAX) {
    free(output);
    zoLog("Vorbis file %s is too long to hold in one buffer", path);
    return false;
  }
  out->channels = channels;
  out->bits = 16;
  out->frequency = frequency;
  out->owned = output;
  out->data = output;
  out->size = static_cast<int>(bytes_out);
  return true;
}
