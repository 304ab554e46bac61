// SHA-1 digests, computed by the system's crypto library.
#pragma once

#include <cstddef>
#include <string>

class ZOSha1 {
 public:
  static constexpr int kDigestSize = 20;

  ZOSha1();
  ~ZOSha1();
  ZOSha1(const ZOSha1&) = delete;
  ZOSha1& operator=(const ZOSha1&) = delete;

  void update(const void* bytes, size_t length);
  // Writes the digest of everything given so far and starts again.
  void finish(unsigned char digest[kDigestSize]);

 private:
  struct evp_md_ctx_st* context_;
};

// 40 lower-case hexadecimal digits, two per byte in the digest's order.
std::string zoSha1Hex(const void* bytes, size_t length);
std::string zoHexDigest(const unsigned char digest[ZOSha1::kDigestSize]);
