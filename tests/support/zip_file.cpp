/*
 * Builds a zip archive in memory. For each entry the local header and body go to one string and
 * the matching central directory record to another; the directory is appended after the last body,
 * followed by the end record that says where it starts.
 */
#include "support/zip_file.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace {

void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8 & 0xff));
}

void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits select raw deflate, without the zlib header and checksum, which is the
  // form zip entries hold.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  // deflateBound gives the worst-case size, so one call with Z_FINISH has room to complete; the
  // string is cut to the real length afterwards.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string zip_bytes(const std::vector<ZipEntry>& entries) {
  std::string out, directory;
  for (const ZipEntry& e : entries) {
    const std::string body = e.deflate ? raw_deflate(e.data) : e.data;
    // The checksum covers the uncompressed data, and stays the real one when stated_size replaces
    // the size.
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    const uint32_t size = static_cast<uint32_t>(e.stated_size >= 0 ? e.stated_size : e.data.size());
    // Taken before the local header is appended, because the directory record has to point at that
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint16_t method = e.deflate ? 8 : 0;
    // Local header.
    put32(&out, 0x04034b50);
    put16(&out, 20);
    put16(&out, 0);
    put16(&out, method);
    put16(&out, 0);       // time
    // Years since 1980 are 0, the month is 1 << 5 and the day 1: 32 + 1 = 0x21.
    put16(&out, 0x21);    // date: 1980-01-01
    put32(&out, crc);
    put32(&out, static_cast<uint32_t>(body.size()));
    put32(&out, size);
    put16(&out, static_cast<uint32_t>(e.name.size()));
    put16(&out, 0);
    out += e.name;
    out += body;
    // Central directory entry.
    put32(&directory, 0x02014b50);
    put16(&directory, 20);
    put16(&directory, 20);
    put16(&directory, 0);
    put16(&directory, method);
    put16(&directory, 0);
    put16(&directory, 0x21);
    put32(&directory, crc);
    put32(&directory, static_cast<uint32_t>(body.size()));
    put32(&directory, size);
    put16(&directory, static_cast<uint32_t>(e.name.size()));
    put16(&directory, 0);
    put16(&directory, 0);
    put16(&directory, 0);
    put16(&directory, 0);
    put32(&directory, 0);
    put32(&directory, offset);
    directory += e.name;
  }
  const uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  put32(&out, 0x06054b50);
  put16(&out, 0);
  put16(&out, 0);
  // The count has 16 bits and stops at its maximum: 70000 entries are written as 65535. It appears
  // twice, for this disk and for the whole archive.
  put16(&out, static_cast<uint32_t>(entries.size() > 0xffff ? 0xffff : entries.size()));
  put16(&out, static_cast<uint32_t>(entries.size() > 0xffff ? 0xffff : entries.size()));
  put32(&out, static_cast<uint32_t>(directory.size()));
  put32(&out, directory_offset);
  put16(&out, 0);
  return out;
}
