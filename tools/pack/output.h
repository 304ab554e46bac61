// An output file written whole or not at all: the bytes go to a temporary
// file beside the target (".NAME.partial-XXXXXX"), renamed over the target
// only by commit(). An output destroyed before that removes the temporary,
// so a failed run leaves no file and an earlier output as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class PackOutput {
 public:
  PackOutput() = default;
  ~PackOutput();
  PackOutput(const PackOutput&) = delete;
  PackOutput& operator=(const PackOutput&) = delete;

  bool open(const std::string& target, std::string* error);
  bool write(const void* data, size_t size, std::string* error);
  bool write(const std::string& bytes, std::string* error) { return write(bytes.data(), bytes.size(), error); }
  // Bytes written so far.
  uint64_t size() const { return size_; }
  // Gives the file `mode`, flushes it to the disk and renames it over the
  // target.
  bool commit(int mode, std::string* error);

 private:
  std::string target_, temp_;
  FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

// The whole file at `path` into `*bytes`; false with `*error` set when it
// cannot be read.
bool zoPackReadFile(const std::string& path, std::string* bytes, std::string* error);
