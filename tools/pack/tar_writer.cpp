#include "tools/pack/tar_writer.h"

#include <cstdio>
#include <cstring>

#include "tools/pack/output.h"
#include "tools/pack/zip_writer.h"

namespace {

constexpr size_t kBlock = 512;
// 1980-01-01 00:00:00 UTC.
constexpr unsigned long kTime = 315532800;

// An octal number filling `width` bytes with a final NUL, as ustar wants.
void put_octal(char* field, size_t width, unsigned long long value) {
  snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

}  // namespace

TarGzWriter::TarGzWriter(PackOutput* out) : out_(out) {
  // windowBits 16 + 15: a gzip wrapper. Its header takes the comment that marks
  // the tool's bundles; its time stays 0 and it carries no file name.
  ready_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  if (ready_) {
    header_.os = 3;  // Unix, whatever the machine
    header_.comment = reinterpret_cast<Bytef*>(const_cast<char*>(kPackArchiveComment));
    ready_ = deflateSetHeader(&z_, &header_) == Z_OK;
  }
}

TarGzWriter::~TarGzWriter() { deflateEnd(&z_); }

bool TarGzWriter::compress(const char* data, size_t size, int flush, std::string* error) {
  if (!ready_) {
    *error = "cannot compress (out of memory)";
    return false;
  }
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z_.avail_in = size;
  char buffer[65536];
  int status;
  do {
    z_.next_out = reinterpret_cast<Bytef*>(buffer);
    z_.avail_out = sizeof buffer;
    status = deflate(&z_, flush);
    if (status == Z_STREAM_ERROR) {
      *error = "cannot compress";
      return false;
    }
    if (!out_->write(buffer, sizeof buffer - z_.avail_out, error)) return false;
  } while (z_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  return true;
}

bool TarGzWriter::add(const std::string& name, char type, const std::string& data, int mode, std::string* error) {
  char block[kBlock] = {};
  // A name longer than the 100-byte field is split at a '/' into the 155-byte
  // prefix and the name.
  std::string prefix, rest = name;
  if (name.size() > 100) {
    size_t slash = name.find('/', name.size() - 101);
    if (slash == std::string::npos || slash > 155) {
      *error = name + ": name too long for a tar archive";
      return false;
    }
    prefix = name.substr(0, slash);
    rest = name.substr(slash + 1);
  }
  memcpy(block, rest.data(), rest.size());
  put_octal(block + 100, 8, mode);
  put_octal(block + 108, 8, 0);  // uid
  put_octal(block + 116, 8, 0);  // gid
  put_octal(block + 124, 12, data.size());
  put_octal(block + 136, 12, kTime);
  memset(block + 148, ' ', 8);  // the checksum counts its own field as spaces
  block[156] = type;
  memcpy(block + 257, "ustar", 6);
  memcpy(block + 263, "00", 2);
  put_octal(block + 329, 8, 0);  // device major
  put_octal(block + 337, 8, 0);  // device minor
  memcpy(block + 345, prefix.data(), prefix.size());
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  snprintf(block + 148, 8, "%06o", sum);  // six digits, NUL, and the space already there

  static const char zeros[kBlock] = {};
  size_t padding = (kBlock - data.size() % kBlock) % kBlock;
  return compress(block, kBlock, Z_NO_FLUSH, error) && compress(data.data(), data.size(), Z_NO_FLUSH, error) &&
         compress(zeros, padding, Z_NO_FLUSH, error);
}

bool TarGzWriter::add_folder(const std::string& name, std::string* error) { return add(name, '5', "", 0755, error); }

bool TarGzWriter::add_file(const std::string& name, const std::string& data, int mode, std::string* error) {
  return add(name, '0', data, mode, error);
}

bool TarGzWriter::finish(std::string* error) {
  static const char zeros[2 * kBlock] = {};
  return compress(zeros, sizeof zeros, Z_FINISH, error);
}

bool zoStartsWithPackBundle(const std::string& head) {
  // ID1 ID2, deflate, FCOMMENT only, time 0, extra flags, OS, then the comment.
  static const char kStart[] = "\x1f\x8b\x08\x10\0\0\0\0";
  size_t comment = strlen(kPackArchiveComment);
  return head.size() >= 10 + comment + 1 && memcmp(head.data(), kStart, 8) == 0 &&
         memcmp(head.data() + 10, kPackArchiveComment, comment + 1) == 0;
}
