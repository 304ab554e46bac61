// Text as characters. A character is a valid UTF-8 sequence of one to four
// bytes; any other byte is a character of its own, so that text in a
// single-byte encoding keeps each byte as one character, as it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The length in bytes (1 to 4) of the character that starts at s[0], where
// s holds n > 0 bytes. *code_point receives its code point, or the byte's
// value for a byte that starts no valid sequence. Overlong forms, surrogates
// and values past U+10FFFF are not valid sequences.
int zoUtf8Next(const char* s, size_t n, uint32_t* code_point);
// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void zoUtf8Append(std::string* out, uint32_t code_point);
