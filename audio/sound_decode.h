// The sound file readers, on a whole file held in memory, so that anything
// (the loader, a fuzz harness) can drive them on bytes. They allocate in
// proportion to the sound they really produce, never to a size the file
// merely declares. `path` only names the file in the messages they log.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct ZODecodedSound {
  int channels = 0;   // 1 or 2
  int bits = 0;       // 8 or 16
  int frequency = 0;  // frames per second
  // The sample data: inside the reader's input (WAV) or in `decoded` (Ogg).
  const void* data = nullptr;
  int size = 0;  // bytes
  struct Free {
    void operator()(short* p) const { free(p); }
  };
  std::unique_ptr<short[], Free> decoded;  // malloc'd: it grows by realloc

  ZODecodedSound() = default;
  ZODecodedSound(const ZODecodedSound&) = delete;
  ZODecodedSound& operator=(const ZODecodedSound&) = delete;
};

// Strict PCM WAV: false, having logged why, when the file does not have
// exactly the layout the engine reads (an odd-sized data chunk may be
// followed by its pad byte, which is not part of the sound). On success
// `out->data` points into `bytes`, which must outlive it.
bool zoDecodeWav(const unsigned char* bytes, size_t size, const char* path, ZODecodedSound* out);
// Ogg Vorbis, decoded whole to signed 16-bit values; more than two channels
// are mixed down to stereo. False, having logged why, on failure.
bool zoDecodeOgg(const unsigned char* bytes, size_t size, const char* path, ZODecodedSound* out);
