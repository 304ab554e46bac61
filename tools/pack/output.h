// An output file written whole or not at all: the bytes are gathered and
// commit() hands them to the engine's one atomic writer (base/file_write.h),
// which renames a flushed temporary over the target. An output never
// committed writes nothing, so a failed run leaves no file and an earlier
// output as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class PackOutput {
 public:
  PackOutput() = default;
  PackOutput(const PackOutput&) = delete;
  PackOutput& operator=(const PackOutput&) = delete;

  // Fails at once when the target's folder cannot take a file.
  bool open(const std::string& target, std::string* error);
  bool write(const void* data, size_t size, std::string* error);
  bool write(const std::string& bytes, std::string* error) { return write(bytes.data(), bytes.size(), error); }
  // Bytes written so far.
  uint64_t size() const { return bytes_.size(); }
  // Gives the file `mode`, flushes it to the disk and renames it over the
  // target.
  bool commit(int mode, std::string* error);

 private:
  std::string target_, bytes_;
};

// The whole file at `path` into `*bytes`; false with `*error` set when it
// cannot be read.
bool zoPackReadFile(const std::string& path, std::string* bytes, std::string* error);
