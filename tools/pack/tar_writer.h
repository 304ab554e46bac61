// A gzip-compressed tar (ustar) writer that gives the same bytes for the same
// entries: every entry is owned by uid and gid 0 with no user or group
// names, dated 1980-01-01 00:00 UTC (the date zip entries carry too), and
// written in the order it is added; the gzip header has no name and no time.
//
//   TarGzWriter tar(&out);  (a PackOutput, pack/output.h)
//   tar.add_folder("game/", &error);
//   tar.add_file("game/game", bytes, 0755, &error);
//   tar.finish(&error);
#pragma once

#include <zlib.h>

#include <string>

class PackOutput;

class TarGzWriter {
 public:
  explicit TarGzWriter(PackOutput* out);
  ~TarGzWriter();
  TarGzWriter(const TarGzWriter&) = delete;
  TarGzWriter& operator=(const TarGzWriter&) = delete;

  // `name` ends with '/'; the folder gets mode 0755.
  bool add_folder(const std::string& name, std::string* error);
  bool add_file(const std::string& name, const std::string& data, int mode, std::string* error);
  // The two zero blocks that end the archive, and the end of the gzip stream.
  bool finish(std::string* error);

 private:
  bool add(const std::string& name, char type, const std::string& data, int mode, std::string* error);
  bool compress(const char* data, size_t size, int flush, std::string* error);

  PackOutput* out_;
  z_stream z_{};
  gz_header header_{};
  bool ready_ = false;
};

// Whether `head` (the first bytes of a file) is the gzip header this writer
// writes: how earlier bundles are recognised in a game folder.
bool zoStartsWithPackBundle(const std::string& head);
