// SHA-1 digests, computed here so that every build (the desktop's and the
// browser's) gives the same digests without a crypto library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ZOSha1 {
 public:
  static constexpr int kDigestSize = 20;

  ZOSha1() { restart(); }
  ZOSha1(const ZOSha1&) = delete;
  ZOSha1& operator=(const ZOSha1&) = delete;

  void update(const void* bytes, size_t length);
  // Writes the digest of everything given so far and starts again.
  void finish(unsigned char digest[kDigestSize]);

 private:
  void restart();
  // Mixes the 64 bytes in block_ into state_.
  void compress();

  uint32_t state_[5];
  unsigned char block_[64];
  size_t block_used_;
  uint64_t length_;  // bytes given since the start
};

// 40 lower-case hexadecimal digits, two per byte in the digest's order.
std::string zoSha1Hex(const void* bytes, size_t length);
std::string zoHexDigest(const unsigned char digest[ZOSha1::kDigestSize]);
