// WAV files: any bytes either decode to 8- or 16-bit mono or stereo PCM, a
// whole number of frames lying inside the input, or are refused.
#include <cstdlib>

#include "audio/sound_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  ZODecodedSound sound;
  if (!zoDecodeWav(data, size, "fuzz.wav", &sound)) return 0;
  if (sound.channels != 1 && sound.channels != 2) abort();
  if (sound.bits != 8 && sound.bits != 16) abort();
  if (sound.frequency < 0 || sound.size < 0 || sound.decoded) abort();
  const auto* pcm = static_cast<const unsigned char*>(sound.data);
  if (pcm < data || pcm + sound.size > data + size) abort();
  // The data chunk ends the file, or the pad byte of an odd-sized one does.
  if (data + size - (pcm + sound.size) > sound.size % 2) abort();
  unsigned sum = 0;
  for (int i = 0; i < sound.size; ++i) sum += pcm[i];
  static volatile unsigned sink;
  sink = sum;
  return 0;
}
