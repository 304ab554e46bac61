// The Ogg Vorbis reader, on the reference decoder (libvorbisfile), reading
// the file from memory through a read callback. The stream is read straight
// through, as unseekable: the decoder's seekable opening scans the whole
// file for chained streams, leaks memory on some damaged files and leaves
// a chained file at its second stream. Only the first logical stream of a
// chained file is decoded. The output grows with the frames really
// decoded, up to kMaxPcmBytes; a longer sound is refused.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/sound_decode.h"
#include "base/util.h"

namespace {

// 256 MiB of 16-bit PCM: about 23 minutes of 48 kHz stereo.
constexpr size_t kMaxPcmBytes = 256u << 20;
// Bytes asked of the decoder at a time: a whole number of frames for any
// channel count up to 255.
constexpr int kChunkFrames = 4096;

// The file's bytes and the read position, for the decoder's callbacks.
struct MemoryFile {
  const unsigned char* bytes;
  size_t size;
  size_t pos = 0;
};

size_t read_memory(void* ptr, size_t size, size_t count, void* source) {
  MemoryFile* f = static_cast<MemoryFile*>(source);
  if (size == 0) return 0;
  const size_t n = std::min(count, (f->size - f->pos) / size);
  memcpy(ptr, f->bytes + f->pos, n * size);
  f->pos += n * size;
  return n;
}

// Which output side each Vorbis channel goes to (1 left, 2 right, 3 both),
// by the speaker order Vorbis defines for 3 to 8 channels; the low-frequency
// channel goes to both sides.
const unsigned char kSides[9][8] = {
    {}, {}, {},
    {1, 3, 2},                    // left, centre, right
    {1, 2, 1, 2},                 // front left/right, rear left/right
    {1, 3, 2, 1, 2},              // + centre
    {1, 3, 2, 1, 2, 3},           // 5.1
    {1, 3, 2, 1, 2, 3, 3},        // 6.1: + rear centre, LFE
    {1, 3, 2, 1, 2, 1, 2, 3},     // 7.1
};

// Mixes `frames` frames of `channels` interleaved values down to stereo.
// Above 8 channels there is no defined order: the first two are kept.
void mix_to_stereo(const short* in, int channels, int frames, short* out) {
  for (int i = 0; i < frames; ++i, in += channels, out += 2) {
    if (channels > 8) {
      out[0] = in[0];
      out[1] = in[1];
      continue;
    }
    int left = 0, right = 0;
    for (int c = 0; c < channels; ++c) {
      if (kSides[channels][c] & 1) left += in[c];
      if (kSides[channels][c] & 2) right += in[c];
    }
    out[0] = static_cast<short>(std::clamp(left, -32768, 32767));
    out[1] = static_cast<short>(std::clamp(right, -32768, 32767));
  }
}

// An open decoder, closed on every way out.
struct VorbisStream {
  OggVorbis_File file;
  bool open = false;
  ~VorbisStream() {
    if (open) ov_clear(&file);
  }
};

}  // namespace

bool zoDecodeOgg(const unsigned char* bytes, size_t size, const char* path, ZODecodedSound* out) {
  MemoryFile memory{bytes, size};
  VorbisStream stream;
  // No seek or tell: see the top of the file.
  const ov_callbacks callbacks{read_memory, nullptr, nullptr, nullptr};
  if (!bytes || size == 0 || size > LONG_MAX) {
    zoLog("Unable to decode vorbis file %s", path);
    return false;
  }
  // On failure the decoder has already released what it set up.
  stream.open = ov_open_callbacks(&memory, &stream.file, nullptr, 0, callbacks) == 0;
  const vorbis_info* info = stream.open ? ov_info(&stream.file, -1) : nullptr;
  if (!info || info->channels < 1 || info->rate < 1) {
    zoLog("Unable to decode vorbis file %s", path);
    return false;
  }
  const int in_channels = info->channels;
  const int channels = std::min(in_channels, 2);
  const long rate = info->rate;
  const int first_link = 0;
  // What the decoder hands over in one call, in the file's own channels.
  short* scratch_store = static_cast<short*>(malloc(sizeof(short) * kChunkFrames * in_channels));
  std::unique_ptr<short[], ZODecodedSound::Free> scratch(scratch_store);
  // Grown by doubling with realloc, which moves large blocks without copying.
  short* pcm = nullptr;
  size_t capacity = 0, frames = 0;  // in frames
  const size_t frame_bytes = sizeof(short) * channels;
  bool too_long = !scratch;
  while (!too_long) {
    int link = first_link;
    const long n = ov_read(&stream.file, reinterpret_cast<char*>(scratch.get()),
                           static_cast<int>(sizeof(short) * kChunkFrames * in_channels), 0, 2, 1, &link);
    if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
    // The end, an error, or the start of the next chained stream.
    if (n <= 0 || link != first_link) break;
    const vorbis_info* now = ov_info(&stream.file, -1);
    if (!now || now->channels != in_channels || now->rate != rate) break;
    const int got = static_cast<int>(n / (sizeof(short) * in_channels));
    if (capacity - frames < static_cast<size_t>(got)) {
      const size_t bigger = std::max<size_t>({capacity * 2, frames + got, kChunkFrames});
      short* grown = (frames + got) * frame_bytes <= kMaxPcmBytes
                         ? static_cast<short*>(realloc(pcm, std::min(bigger * frame_bytes, kMaxPcmBytes)))
                         : nullptr;
      if (!grown) {
        too_long = true;
        break;
      }
      pcm = grown;
      capacity = std::min(bigger * frame_bytes, kMaxPcmBytes) / frame_bytes;
    }
    if (in_channels == channels) memcpy(pcm + frames * channels, scratch.get(), got * frame_bytes);
    else mix_to_stereo(scratch.get(), in_channels, got, pcm + frames * channels);
    frames += got;
  }
  out->decoded.reset(pcm);
  if (too_long) {
    out->decoded.reset();
    zoLog("Vorbis file %s is too long to hold in one buffer", path);
    return false;
  }
  if (frames == 0) {
    zoLog("Unable to decode vorbis file %s", path);
    return false;
  }
  out->channels = channels;
  out->bits = 16;
  out->frequency = static_cast<int>(std::min<long>(rate, INT_MAX));
  out->data = pcm;
  out->size = static_cast<int>(frames * frame_bytes);
  return true;
}
