/*
 * Computes SHA-1 over input given in pieces of any size. Bytes gather in a 64-byte block, and each
 * full block is mixed at once into five running words, so no call leaves the block full. Finishing
 * pads what remains, writes the words out as 20 bytes and resets the object for another message.
 */
#include "host/sha1.h"

#include <algorithm>
#include <cstring>

namespace {

// n must be 1 to 31: a shift by 32 bits is undefined.
uint32_t rotate(uint32_t x, int n) { return x << n | x >> (32 - n); }

}  // namespace

void ZOSha1::restart() {
  static const uint32_t initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  memcpy(state_, initial, sizeof state_);
  block_used_ = 0;
  length_ = 0;
}

void ZOSha1::compress() {
  uint32_t w[80];
  // Assembled big-endian whatever the host's byte order: bytes 1, 2, 3, 4 give 0x01020304.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block_[4 * i]} << 24 | uint32_t{block_[4 * i + 1]} << 16 | uint32_t{block_[4 * i + 2]} << 8 |
           block_[4 * i + 3];
  for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t t = rotate(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotate(b, 30);
    b = a;
    a = t;
  }
  // Added to the old state, not stored over it, so the result depends on every earlier block.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void ZOSha1::update(const void* bytes, size_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  length_ += length;
  while (length > 0) {
    const size_t n = std::min(length, sizeof block_ - block_used_);
    memcpy(block_ + block_used_, p, n);
    block_used_ += n;
    p += n;
    length -= n;
    if (block_used_ == sizeof block_) {
      compress();
      block_used_ = 0;
    }
  }
}

void ZOSha1::finish(unsigned char digest[kDigestSize]) {
  // The message, a one bit, zeros to 56 bytes past a block's start, then its
  // length in bits, big-endian.
  const uint64_t bits = length_ * 8;
  // There is room for this byte because update() empties a block as soon as it fills.
  block_[block_used_++] = 0x80;
  // The last 8 bytes are for the length. After 55 message bytes block_used_ is 56 here and one
  // block is enough; after 56 it is 57, so this block is zero-filled and mixed, and the length
  // goes into another.
  if (block_used_ > 56) {
    memset(block_ + block_used_, 0, sizeof block_ - block_used_);
    compress();
    block_used_ = 0;
  }
  memset(block_ + block_used_, 0, 56 - block_used_);
  for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  compress();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
  restart();
}

std::string zoHexDigest(const unsigned char digest[ZOSha1::kDigestSize]) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < ZOSha1::kDigestSize; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

std::string zoSha1Hex(const void* bytes, size_t length) {
  ZOSha1 sha1;
  sha1.update(bytes, length);
  unsigned char digest[ZOSha1::kDigestSize];
  sha1.finish(digest);
  return zoHexDigest(digest);
}
