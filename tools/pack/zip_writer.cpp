/*
 * Writes a zip archive front to back into a PackOutput, without going back to patch anything.
 * add() compresses an entry in memory first, so its header can state the final sizes, and
 * remembers it in entries_; finish() repeats those values in the central directory and closes with
 * the end record. finish() belongs once after the last add(), as it does not clear the list.
 * zoEndsWithPackArchive recognises the end record that finish() writes last.
 */
#include "tools/pack/zip_writer.h"

#include <zlib.h>

#include <cstring>

#include "tools/pack/output.h"

const char kPackArchiveComment[] = "kelvane-pack";

namespace {

// The format's limits without its 64-bit extensions, which no game needs.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;
constexpr size_t kMaxEntries = 0xFFFF;

constexpr uint16_t kStored = 0, kDeflated = 8;
// Bit 11: names are UTF-8.
constexpr uint16_t kFlagUtf8 = 1 << 11;
// 1980-01-01 00:00 in MS-DOS date and time fields.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1, kDosTime = 0;
// Made by Unix, format 2.0; the external attributes hold a regular file of
// mode 0644 so that unpacking tools give sensible permissions.
constexpr uint16_t kMadeBy = (3 << 8) | 20, kNeeded = 20;
constexpr uint32_t kExternalAttributes = 0100644u << 16;

// Numbers in a zip are little-endian: 0x0403 goes out as 03, then 04. Bits above the low 16 are
// dropped, so the range has to be checked before.
void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 does
// not fit a signed int.
uint32_t get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Raw deflate (no zlib header: the zip entry has its own) at the default
// level; false when zlib fails, which only a lack of memory makes it do.
bool deflate_raw(const std::string& data, std::string* out) {
  z_stream z{};
  // The negative window size is how zlib is asked for raw deflate.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // Room for the worst case, so that the single deflate() call with Z_FINISH can take all input
  // and end the stream.
  out->resize(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = data.size();
  z.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  z.avail_out = out->size();
  int status = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

}  // namespace

bool ZipWriter::add(const std::string& name, const std::string& data, std::string* error) {
  // Taken before the header is written: the directory entry must point at the start of the local
  // header.
  uint64_t offset = out_->size();
  // Must come before the casts to 32 bits below and the 16-bit name length, which would silently
  // cut larger values.
  if (entries_.size() >= kMaxEntries || data.size() > kMaxOffset || offset > kMaxOffset || name.size() > 0xFFFF) {
    *error = "too large for a zip archive (at most 4 GB and 65535 files)";
    return false;
  }
  Entry entry{name, kDeflated, 0, 0, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(offset)};
  entry.crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size());
  std::string packed;
  if (!deflate_raw(data, &packed)) {
    *error = name + ": cannot compress (out of memory)";
    return false;
  }
  const std::string* body = &packed;
  // Equal size counts as no gain. Empty data deflates to two bytes, so it is stored with size 0.
  if (packed.size() >= data.size()) {
    entry.method = kStored;
    body = &data;
  }
  entry.packed_size = static_cast<uint32_t>(body->size());

  std::string header;
  put32(&header, 0x04034b50);
  put16(&header, kNeeded);
  put16(&header, kFlagUtf8);
  put16(&header, entry.method);
  put16(&header, kDosTime);
  put16(&header, kDosDate);
  put32(&header, entry.crc);
  put32(&header, entry.packed_size);
  put32(&header, entry.size);
  put16(&header, name.size());
  put16(&header, 0);  // no extra field
  header += name;
  if (!out_->write(header, error) || !out_->write(*body, error)) return false;
  packed_bytes_ += body->size();
  // Reached only after both writes succeeded, so the directory does not list an entry whose write
  // failed.
  entries_.push_back(entry);
  return true;
}

bool ZipWriter::finish(std::string* error) {
  uint64_t directory_offset = out_->size();
  std::string directory;
  for (const Entry& entry : entries_) {
    put32(&directory, 0x02014b50);
    put16(&directory, kMadeBy);
    put16(&directory, kNeeded);
    put16(&directory, kFlagUtf8);
    put16(&directory, entry.method);
    put16(&directory, kDosTime);
    put16(&directory, kDosDate);
    put32(&directory, entry.crc);
    put32(&directory, entry.packed_size);
    put32(&directory, entry.size);
    put16(&directory, entry.name.size());
    put16(&directory, 0);  // extra field
    put16(&directory, 0);  // comment
    put16(&directory, 0);  // disk number
    put16(&directory, 0);  // internal attributes
    put32(&directory, kExternalAttributes);
    put32(&directory, entry.offset);
    directory += entry.name;
  }
  // Tested while the directory is still only in memory, so an archive that fails here gets no part
  // of it written.
  if (directory_offset + directory.size() > kMaxOffset) {
    *error = "too large for a zip archive (at most 4 GB and 65535 files)";
    return false;
  }
  std::string end;
  put32(&end, 0x06054b50);
  put16(&end, 0);  // this disk
  put16(&end, 0);  // the disk where the directory starts
  // The count goes in twice: entries on this disk and entries in total, equal in a single-file
  // archive.
  put16(&end, entries_.size());
  put16(&end, entries_.size());
  put32(&end, directory.size());
  put32(&end, static_cast<uint32_t>(directory_offset));
  put16(&end, strlen(kPackArchiveComment));
  end += kPackArchiveComment;
  return out_->write(directory, error) && out_->write(end, error);
}

bool zoEndsWithPackArchive(const std::string& tail) {
  size_t comment = strlen(kPackArchiveComment);
  // The end record has 22 fixed bytes, then the comment; with its 12 characters that makes 34, and
  // a shorter tail is refused.
  size_t record = 22 + comment;
  if (tail.size() < record) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + tail.size() - record);
  // The comment's length sits at byte 20 of the record, its text at byte 22.
  return get32(p) == 0x06054b50 && static_cast<size_t>(p[20] | (p[21] << 8)) == comment &&
         memcmp(p + 22, kPackArchiveComment, comment) == 0;
}
