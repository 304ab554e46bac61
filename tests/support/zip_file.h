// Zip archives for tests, made independently of the engine's reader: each
// entry deflated (or stored), with the sizes and checksums it really has
// unless a test asks for lies.
#pragma once

#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  // Written in place of the real uncompressed size when not negative.
  long long stated_size = -1;
};

std::string zip_bytes(const std::vector<ZipEntry>& entries);
