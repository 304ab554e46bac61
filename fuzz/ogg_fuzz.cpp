// Ogg Vorbis files: any bytes either decode to 16-bit mono or stereo PCM, a
// whole and non-zero number of frames in a buffer of the reader's own, or
// are refused. Each input is decoded as it is and again with the checksum
// of every whole page set right, so that changes reach the Vorbis packets
// instead of stopping at the page checks.
#include <ogg/ogg.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sound_decode.h"

namespace {

// Sets the checksum of every whole page found by its capture pattern.
void set_page_checksums(std::string* bytes) {
  auto* b = reinterpret_cast<unsigned char*>(&(*bytes)[0]);
  const size_t size = bytes->size();
  for (size_t pos = 0; pos + 27 <= size;) {
    if (memcmp(b + pos, "OggS", 4) != 0) {
      ++pos;
      continue;
    }
    const size_t header = 27 + b[pos + 26];
    if (pos + header > size) break;
    size_t body = 0;
    for (size_t i = 27; i < header; ++i) body += b[pos + i];
    if (pos + header + body > size) break;
    ogg_page page{b + pos, static_cast<long>(header), b + pos + header, static_cast<long>(body)};
    ogg_page_checksum_set(&page);
    pos += header + body;
  }
}

void check(const unsigned char* data, size_t size) {
  ZODecodedSound sound;
  if (!zoDecodeOgg(data, size, "fuzz.ogg", &sound)) {
    if (sound.decoded) abort();  // nothing is kept from a refused file
    return;
  }
  if (sound.channels != 1 && sound.channels != 2) abort();
  if (sound.bits != 16 || sound.frequency < 1) abort();
  if (!sound.decoded || sound.data != sound.decoded.get()) abort();
  const int frame = 2 * sound.channels;
  if (sound.size <= 0 || sound.size % frame != 0) abort();
  // Read every value, so that a buffer shorter than `size` shows.
  const short* pcm = sound.decoded.get();
  unsigned sum = 0;  // wraps: only the reads matter
  for (int i = 0; i < sound.size / 2; ++i) sum += static_cast<unsigned>(pcm[i]);
  static volatile unsigned sink;
  sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  check(data, size);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  set_page_checksums(&bytes);
  if (memcmp(bytes.data(), data, size) != 0) check(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return 0;
}
