// The cropped form's "ZOBB" record: the input is the record's text in a
// valid 4 x 3 image; a record is either taken with a box inside the whole
// image or refused.
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "image/image_buffer.h"
#include "image/png.h"

// Appends v most significant byte first, the order PNG uses: 4 becomes 00 00 00 04.
static void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xff);
}

static std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  // The length counts the data alone, so IHDR gives 4 + 4 + 5 = 13.
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  // The checksum covers type and data but not the length, hence the joined body.
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  // Path, head and tail are built on the first input and kept; only the tEXt chunk varies.
  static const std::string path = fuzz_scratch_dir() + "/zobb.png";
  static const std::string head = [] {
    std::string ihdr;
    put32(ihdr, 4);
    put32(ihdr, 3);
    // The explicit 5 keeps the zero bytes, which would otherwise end the literal.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr);
  }();
  static const std::string tail = [] {
    std::string rows;
    // Each row is a zero filter byte, then 4 pixels of 4 bytes.
    for (int r = 0; r < 3; ++r) rows += '\0' + std::string(16, static_cast<char>(0x40 + r));
    uLongf length = compressBound(rows.size());
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &length, reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    // compress has set length to the bytes really written, at most the bound.
    packed.resize(length);
    return chunk("IDAT", packed) + chunk("IEND", "");
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  // Counting 5 takes in the literal's closing zero, which separates keyword from text in tEXt.
  std::string file = head + chunk("tEXt", std::string("ZOBB", 5) + text) + tail;
  if (!fuzz_write_file(path, reinterpret_cast<const unsigned char*>(file.data()), file.size())) abort();
  std::unique_ptr<ZOImageBuffer> image(zoReadImage(path.c_str(), "fuzz"));
  if (image) fuzz_check_image(*image);
  return 0;
}
