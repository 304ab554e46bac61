// Ogg Vorbis files: any bytes either decode to 16-bit mono or stereo PCM, a
// whole and non-zero number of frames in a buffer of the reader's own, or
// are refused.
#include <cstdlib>

#include "audio/sound_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  ZODecodedSound sound;
  if (!zoDecodeOgg(data, size, "fuzz.ogg", &sound)) {
    if (sound.decoded) abort();  // nothing is kept from a refused file
    return 0;
  }
  if (sound.channels != 1 && sound.channels != 2) abort();
  if (sound.bits != 16 || sound.frequency < 1) abort();
  if (!sound.decoded || sound.data != sound.decoded.get()) abort();
  const int frame = 2 * sound.channels;
  if (sound.size <= 0 || sound.size % frame != 0) abort();
  // Read every value, so that a buffer shorter than `size` shows.
  const short* pcm = sound.decoded.get();
  int sum = 0;
  for (int i = 0; i < sound.size / 2; ++i) sum += pcm[i];
  return sum == 1 ? 0 : 0;
}
