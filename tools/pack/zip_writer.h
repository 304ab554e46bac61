// A zip writer that gives the same bytes for the same entries: no time
// stamps (every entry says 1980-01-01 00:00, the format's first day), no
// extra fields, entries in the order they are added. Reading zips is the
// engine's business, not this one's.
//
//   ZipWriter zip(&out);  (a PackOutput, pack/output.h)
//   zip.add("main.lua", text, &error);
//   zip.finish(&error);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PackOutput;

// The comment every archive of this tool ends with: it marks an earlier
// output found in a game folder (see pack/game_files.h).
extern const char kPackArchiveComment[];

class ZipWriter {
 public:
  // Whatever `out` already holds stays in front of the archive (the engine of
  // a fused executable). Every offset in the archive counts from the start of
  // the whole file, as in self-extracting archives, so that standard readers
  // accept a fused file as well as readers that find the end record and work
  // back from it.
  explicit ZipWriter(PackOutput* out) : out_(out) {}

  // Deflates `data` (or stores it when deflating does not make it smaller) and
  // writes the entry. `name` is the entry's path with '/' separators,
  // relative, without "." or ".." parts; the caller checks it.
  bool add(const std::string& name, const std::string& data, std::string* error);
  // Writes the central directory and the end record.
  bool finish(std::string* error);

  // Bytes of compressed (or stored) data written so far.
  uint64_t packed_bytes() const { return packed_bytes_; }

 private:
  struct Entry {
    std::string name;
    uint16_t method;
    uint32_t crc, packed_size, size, offset;
  };
  PackOutput* out_;
  uint64_t packed_bytes_ = 0;
  std::vector<Entry> entries_;
};

// Whether `tail` (the last bytes of a file, at least 22 of them when the file
// is that long) ends with an end record carrying kPackArchiveComment.
bool zoEndsWithPackArchive(const std::string& tail);
