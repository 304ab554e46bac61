/*
 * Splits bytes into characters and writes code points back as bytes. The decoder first reports the
 * lead byte as its own character and replaces that answer only after a whole sequence has passed.
 * Its result is at least 1, so a caller that advances by it reaches the end of the text.
 */
#include "image/utf8.h"

int zoUtf8Next(const char* s, size_t n, uint32_t* code_point) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  const unsigned b = u[0];
  *code_point = b;
  int length;
  uint32_t value;
  // The second byte's range rules out overlong forms, surrogates and values
  // past U+10FFFF; later bytes are plain continuation bytes.
  unsigned low = 0x80, high = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    value = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    value = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  // A sequence cut off by the end of the text counts as single bytes, and nothing past n is read.
  if (n < static_cast<size_t>(length)) return 1;
  for (int i = 1; i < length; ++i) {
    const unsigned c = u[i];
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 1;
    // Six bits per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (c & 0x3F);
  }
  *code_point = value;
  return length;
}

void zoUtf8Append(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
