// The strict WAV reader: a 16-byte PCM fmt chunk, at most one LIST chunk,
// then the data chunk and nothing after it but its pad byte.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/sound_decode.h"
#include "base/util.h"

namespace {

// Reads little-endian fields in order. A field the file ends inside reads
// as zero (a chunk id as the bytes that are there), so that the check that
// follows fails with its own message.
class WavCursor {
 public:
  WavCursor(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // The next four bytes as text, non-printable bytes shown as '?'.
  const char* chunk_id() {
    memset(id_, 0, sizeof id_);
    for (int i = 0; i < 4 && pos_ < size_; ++i) {
      const unsigned char c = bytes_[pos_++];
      id_[i] = isprint(c) ? static_cast<char>(c) : '?';
    }
    return id_;
  }
  bool id_is(const char* want) { return memcmp(chunk_id(), want, 5) == 0; }
  uint32_t u32() { return static_cast<uint32_t>(field(4)); }
  int u16() { return static_cast<int>(field(2)); }

  // Whether a field was cut short by the end of the file.
  bool cut() const { return cut_; }
  size_t remaining() const { return size_ - pos_; }
  size_t position() const { return pos_; }
  void skip(size_t n) { pos_ += n; }  // n <= remaining()

 private:
  uint64_t field(int n) {
    uint64_t v = 0;
    if (remaining() < static_cast<size_t>(n)) {
      pos_ = size_;
      cut_ = true;
      return 0;
    }
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  const unsigned char* bytes_;
  size_t size_;
  size_t pos_ = 0;
  bool cut_ = false;
  char id_[5];
};

}  // namespace

bool zoDecodeWav(const unsigned char* bytes, size_t size, const char* path, ZODecodedSound* out) {
  WavCursor in(bytes, size);
  if (!in.id_is("RIFF")) {
    zoLog("RIFF chunk id not found in %s", path);
    return false;
  }
  in.u32();  // the RIFF size says nothing the reader needs
  if (!in.id_is("WAVE")) {
    zoLog("WAVE format id not found in %s", path);
    return false;
  }
  if (!in.id_is("fmt ")) {
    zoLog("fmt chunk id not found in %s", path);
    return false;
  }
  if (in.u32() != 16) {
    zoLog("fmt chunk size is not 16");
    return false;
  }
  if (in.u16() != 1) {
    zoLog("Format id should be 1 for PCM");
    return false;
  }
  const int channels = in.u16();
  if (channels != 1 && channels != 2) {
    zoLog("Unsupported number of channels: %d in %s", channels, path);
    return false;
  }
  const uint32_t frequency = in.u32();
  in.u32();  // byte rate
  in.u16();  // block align
  const int bits = in.u16();
  if (bits != 8 && bits != 16) {
    zoLog("Unsupported bits per sample %d in %s", bits, path);
    return false;
  }

  const char* id = in.chunk_id();
  if (strcmp(id, "LIST") == 0) {
    const uint32_t list_size = in.u32();
    if (static_cast<int32_t>(list_size) < 0) {
      zoLog("LIST chunk size %d in %s is negative", static_cast<int32_t>(list_size), path);
      return false;
    }
    if (list_size > in.remaining()) {
      zoLog("LIST chunk size %u in %s runs past the end of the file", list_size, path);
      return false;
    }
    in.skip(list_size);
    id = in.chunk_id();
  }
  if (strcmp(id, "data") != 0) {
    zoLog("Data chunk not found in %s (found %s instead)", path, id);
    return false;
  }
  const uint32_t data_size = in.u32();
  if (static_cast<int32_t>(data_size) < 0) {
    zoLog("Data chunk size %d in %s is negative", static_cast<int32_t>(data_size), path);
    return false;
  }
  if (in.cut() || data_size > in.remaining()) {
    zoLog("Unable to read all bytes in %s: %s", path, "unexpected end of file");
    return false;
  }
  // RIFF pads a chunk of odd size to an even length with one byte, which
  // every writer of WAV files adds after odd-sized data: that byte, and only
  // that one, may follow the data.
  const size_t pad = data_size % 2;
  if (in.remaining() - data_size > pad) {
    zoLog("Extra bytes at end of %s", path);
    return false;
  }
  out->channels = channels;
  out->bits = bits;
  out->frequency = static_cast<int>(frequency > INT32_MAX ? INT32_MAX : frequency);
  out->data = bytes + in.position();
  out->size = static_cast<int>(data_size);
  return true;
}
