#include "host/sha1.h"

#include <openssl/evp.h>

#include "base/util.h"

static void check(int ok, const char* step) {
  if (ok != 1) {
    zoLog("SHA-1 %s failed", step);
    zoAbort("zosha1");
  }
}

ZOSha1::ZOSha1() : context_(EVP_MD_CTX_new()) {
  if (!context_) check(0, "set-up");
  check(EVP_DigestInit_ex(context_, EVP_sha1(), nullptr), "set-up");
}

ZOSha1::~ZOSha1() { EVP_MD_CTX_free(context_); }

void ZOSha1::update(const void* bytes, size_t length) {
  check(EVP_DigestUpdate(context_, bytes, length), "update");
}

void ZOSha1::finish(unsigned char digest[kDigestSize]) {
  unsigned int size = 0;
  check(EVP_DigestFinal_ex(context_, digest, &size), "finish");
  if (size != kDigestSize) check(0, "finish");
  check(EVP_DigestInit_ex(context_, EVP_sha1(), nullptr), "restart");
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
