// The Ogg Vorbis reader, on stb_vorbis (linked from the system's stb
// library). The decoder works inside an arena of bounded size that the
// reader gives it, so a damaged header can neither make it allocate without
// limit nor leak what it allocated before failing; the output grows with
// the frames really decoded.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "audio/sound_decode.h"
#include "host/util.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

// Every stream seen so far sets up in the first size; larger ones are tried
// only when the decoder runs out of room.
constexpr int kFirstArena = 256 * 1024;
constexpr int kLargestArena = 16 * 1024 * 1024;
// Half the largest block size Vorbis allows.
constexpr int kMaxFrameLength = 4096;

// An open decoder and the arena it lives in.
struct VorbisStream {
  stb_vorbis* vorbis = nullptr;
  std::unique_ptr<char[]> arena;
  ~VorbisStream() {
    if (vorbis) stb_vorbis_close(vorbis);
  }
  bool open(const unsigned char* bytes, int size) {
    for (int arena_size = kFirstArena;; arena_size *= 4) {
      arena.reset(new char[arena_size]);
      stb_vorbis_alloc alloc{arena.get(), arena_size};
      int error = 0;
      vorbis = stb_vorbis_open_memory(bytes, size, &error, &alloc);
      if (vorbis) return true;
      if (error != VORBIS_outofmem || arena_size >= kLargestArena) return false;
    }
  }
};

}  // namespace

bool zoDecodeOgg(const unsigned char* bytes, size_t size, const char* path, ZODecodedSound* out) {
  VorbisStream stream;
  if (!bytes || size == 0 || size > INT_MAX || !stream.open(bytes, static_cast<int>(size)) ||
      stb_vorbis_get_info(stream.vorbis).channels < 1) {
    zoLog("Unable to decode vorbis file %s", path);
    return false;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(stream.vorbis);
  // More than two channels are mixed down to stereo by the decoder, by the
  // Vorbis speaker positions.
  const int channels = info.channels > 2 ? 2 : info.channels;
  // Grown by doubling with realloc, which moves large blocks without copying.
  short* pcm = nullptr;
  size_t capacity = 0, frames = 0;  // in frames
  for (;;) {
    // One Vorbis frame gives at most kMaxFrameLength frames of output.
    if (capacity - frames < static_cast<size_t>(kMaxFrameLength)) {
      const size_t bigger = std::max<size_t>(capacity * 2, 4 * kMaxFrameLength);
      short* grown = bigger * channels * sizeof(short) <= INT_MAX
                         ? static_cast<short*>(realloc(pcm, bigger * channels * sizeof(short)))
                         : nullptr;
      if (!grown) {
        free(pcm);
        zoLog("Vorbis file %s is too long to hold in one buffer", path);
        return false;
      }
      pcm = grown;
      capacity = bigger;
    }
    const int n = stb_vorbis_get_frame_short_interleaved(stream.vorbis, channels, pcm + frames * channels,
                                                         static_cast<int>((capacity - frames) * channels));
    if (n <= 0) break;
    frames += n;
  }
  out->decoded.reset(pcm);
  if (frames == 0) {
    zoLog("Unable to decode vorbis file %s", path);
    return false;
  }
  out->channels = channels;
  out->bits = 16;
  out->frequency = static_cast<int>(info.sample_rate);
  out->data = pcm;
  out->size = static_cast<int>(frames * channels * sizeof(short));
  return true;
}
