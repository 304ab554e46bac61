/*
 * Writes values into a growing byte buffer and reads them back from a private copy of such bytes.
 * On the writing side every value ends up in writeData, which makes room through reserve and then
 * appends at `size`. On the reading side the fixed-size values pass through readData, and
 * readString checks its own range; both ask take before touching the bytes and then advance `pos`.
 * The data carries no type marks, so values must be read in the order and with the types they were
 * written.
 */
#include "object/pickle.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/util.h"

ZOPickler::ZOPickler() {
  data = static_cast<unsigned char*>(malloc(capacity));
  if (!data) {
    zoLog("Out of memory while pickling");
    zoAbort("zopickle");
  }
}

ZOPickler::~ZOPickler() { free(data); }

// Called before bytes are stored, so that size + length fits in the buffer. The limit is tested by
// subtraction because size + length itself could overflow an int. Doubling keeps the number of
// reallocations low: with 1000 bytes written and 5000 more to come, 6000 are needed and the
// capacity goes 1024, 2048, 4096, 8192. Above INT_MAX / 2 it takes the exact need instead, since
// doubling would overflow.
void ZOPickler::reserve(int length) {
  if (length < 0 || size > INT_MAX - length) {
    zoLog("Pickle too large (%d bytes more than %d)", length, size);
    zoAbort("zopickle");
  }
  int needed = size + length;
  if (needed <= capacity) return;
  int grown = capacity;
  while (grown < needed) grown = grown > INT_MAX / 2 ? needed : grown * 2;
  auto* bigger = static_cast<unsigned char*>(realloc(data, grown));
  if (!bigger) {
    zoLog("Out of memory while pickling (%d bytes)", grown);
    zoAbort("zopickle");
  }
  data = bigger;
  capacity = grown;
}

void ZOPickler::writeData(const void* bytes, int length) {
  reserve(length);
  memcpy(data + size, bytes, length);
  size += length;
}

void ZOPickler::writeByte(unsigned char value) { writeData(&value, 1); }

void ZOPickler::writeBool(bool value) { writeByte(value ? 1 : 0); }

void ZOPickler::writeInt(int value) {
  uint32_t v = static_cast<uint32_t>(value);
  // Shifting an unsigned copy fixes the byte order whatever the machine's own is: 0x01020304 is
  // stored as 04 03 02 01, and -2 as FE FF FF FF.
  unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  writeData(bytes, 4);
}

void ZOPickler::writeDouble(double value) {
  uint64_t v;
  memcpy(&v, &value, 8);
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  writeData(bytes, 8);
}

void ZOPickler::writeString(const char* text) {
  size_t length = strlen(text);
  // One below INT_MAX is the longest text allowed, because the stored length adds one for the
  // terminator and must still fit an int.
  if (length >= static_cast<size_t>(INT_MAX)) {
    zoLog("Pickle too large (a string of %zu bytes)", length);
    zoAbort("zopickle");
  }
  writeInt(static_cast<int>(length) + 1);
  writeData(text, static_cast<int>(length) + 1);
}

ZOUnpickler::ZOUnpickler(const void* bytes, int length) {
  // A null pointer or a negative length gives an empty pickle, whose first read of a value
  // overruns.
  if (!bytes || length < 0) length = 0;
  // One byte more than asked so that an empty pickle still owns a buffer.
  data = static_cast<unsigned char*>(malloc(static_cast<size_t>(length) + 1));
  if (!data) {
    zoLog("Out of memory while unpickling (%d bytes)", length);
    zoAbort("zopickle");
  }
  if (length > 0) memcpy(data, bytes, length);
  size = length;
}

ZOUnpickler::~ZOUnpickler() { free(data); }

// Only tests the range; the caller advances `pos`. Comparing with size - pos cannot overflow, as
// adding a huge damaged length to pos could. With size 10 and pos 8, a request for 4 fails and pos
// becomes 10, so the 2 bytes left are given up too. A negative length fails the same way.
bool ZOUnpickler::take(int length) {
  if (length >= 0 && length <= size - pos) return true;
  if (!overrun) zoLog("Error: Unexpected end of pickle data at byte %d of %d", pos, size);
  overrun = true;
  pos = size;
  return false;
}

void ZOUnpickler::abandon() {
  // Setting this first is what keeps later reads silent, as take logs only while it is still
  // false.
  overrun = true;
  pos = size;
}

void ZOUnpickler::readData(void* out, int length) {
  if (length <= 0) return;
  if (!take(length)) {
    memset(out, 0, length);
    return;
  }
  memcpy(out, data + pos, length);
  pos += length;
}

unsigned char ZOUnpickler::readByte() {
  unsigned char value = 0;
  readData(&value, 1);
  return value;
}

bool ZOUnpickler::readBool() { return readByte() != 0; }

int ZOUnpickler::readInt() {
  unsigned char bytes[4];
  readData(bytes, 4);
  // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by
  // 24 does not fit a signed int.
  uint32_t v = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int>(v);
}

double ZOUnpickler::readDouble() {
  unsigned char bytes[8];
  readData(bytes, 8);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  double value;
  memcpy(&value, &v, 8);
  return value;
}

std::string ZOUnpickler::readString() {
  int length = readInt();
  // A negative or oversized length from damaged data is refused by take, before any string is
  // built from it.
  if (overrun || !take(length)) return std::string();
  const char* text = reinterpret_cast<const char*>(data + pos);
  // Moves by the stored length, not by the text's, so the next read starts in the right place even
  // if a zero byte cuts the text short.
  pos += length;
  // The stored length counts the terminator; a damaged pickle may lack it.
  return std::string(text, strnlen(text, length));
}
