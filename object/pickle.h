// The pickle format's byte writer and reader. Every multi-byte value is
// little-endian; a string is a 32-bit length n followed by n bytes, its text
// and the terminating zero byte.
#pragma once

#include <string>

// A growable buffer written from the front. `data` comes from malloc and is
// released by the destructor; the file store reads `data` and `size`.
class ZOPickler {
 public:
  ZOPickler();
  virtual ~ZOPickler();
  ZOPickler(const ZOPickler&) = delete;
  ZOPickler& operator=(const ZOPickler&) = delete;

  void writeByte(unsigned char value);
  void writeBool(bool value);
  void writeInt(int value);
  void writeDouble(double value);
  // Writes the text up to its first zero byte, then the zero byte.
  void writeString(const char* text);
  void writeData(const void* bytes, int length);

  int size = 0;         // bytes written so far
  int capacity = 1024;  // bytes allocated; doubled as needed before a write
  unsigned char* data = nullptr;

 private:
  void reserve(int length);
};

// Reads a pickle from its own copy of the bytes. Reading never goes outside
// the copy: a read that would pass the end yields zero (false, an empty
// text), moves `pos` to the end and sets `overrun`; the first such read
// logs one line.
class ZOUnpickler {
 public:
  ZOUnpickler(const void* bytes, int length);
  virtual ~ZOUnpickler();
  ZOUnpickler(const ZOUnpickler&) = delete;
  ZOUnpickler& operator=(const ZOUnpickler&) = delete;

  bool eof() const { return pos >= size; }
  unsigned char readByte();
  bool readBool();
  int readInt();
  double readDouble();
  // The stored text up to its first zero byte.
  std::string readString();
  // Fills all `length` bytes of `out`, with zeros past the end of the data.
  void readData(void* out, int length);
  // Gives up on the rest of the data (reads yield zero) without logging.
  void abandon();

  int size = 0;
  int pos = 0;
  unsigned char* data = nullptr;
  bool overrun = false;

 private:
  bool take(int length);
};
