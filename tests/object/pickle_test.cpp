/*
 * Checks the pickle format at two levels: ZOPickler and ZOUnpickler writing and reading raw values
 * in a byte buffer, then pickle_value and unpickle_value turning Lua values into such buffers and
 * back. The Lua tests share a fixture whose state lives for one test; its helpers pass values over
 * the Lua stack, and what was unpickled lands in the global `got`, where Lua expressions inspect
 * it. Problems are reported on stderr and not as return values, so the tests capture that stream
 * and compare it along with the bytes. Googletest allows one capture at a time, so a helper that
 * captures must not run inside another capture.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "object/pickle.h"
#include "object/state.h"

namespace {

// Four chars hold the longest piece: a space, two digits and the terminator. The first byte gets
// no space, so the result compares equal to the literals below.
std::string hex(const unsigned char* bytes, int size) {
  std::string out;
  char digits[4];
  for (int i = 0; i < size; ++i) {
    snprintf(digits, sizeof digits, i ? " %02X" : "%02X", bytes[i]);
    out += digits;
  }
  return out;
}

// The inverse of hex. Reading stops at the first token that is not hexadecimal, so a typing error
// in a literal shortens the bytes silently.
std::string unhex(const std::string& text) {
  std::istringstream in(text);
  std::string bytes;
  int byte;
  while (in >> std::hex >> byte) bytes += static_cast<char>(byte);
  return bytes;
}

int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(Pickler, PrimitivesAreLittleEndian) {
  ZOPickler p;
  p.writeByte(0xAB);
  p.writeBool(true);
  p.writeBool(false);
  p.writeInt(-2);
  p.writeDouble(1.5);
  p.writeString("ab");
  p.writeData("xyz", 3);
  // In order: byte, two bools, the int -2 in four bytes, the double 1.5 in eight, the string, the
  // raw data. The string's length counts its terminator, so "ab" is stored as 3, 61 62 00.
  // writeData stores neither length nor terminator: the reader must know the size, as
  // readData(xyz, 3) does.
  EXPECT_EQ(hex(p.data, p.size), "AB 01 00 FE FF FF FF 00 00 00 00 00 00 F8 3F 03 00 00 00 61 62 00 78 79 7A");

  ZOUnpickler u(p.data, p.size);
  EXPECT_EQ(u.readByte(), 0xAB);
  EXPECT_TRUE(u.readBool());
  EXPECT_FALSE(u.readBool());
  EXPECT_EQ(u.readInt(), -2);
  EXPECT_EQ(u.readDouble(), 1.5);
  EXPECT_EQ(u.readString(), "ab");
  char xyz[3];
  u.readData(xyz, 3);
  EXPECT_EQ(std::string(xyz, 3), "xyz");
  // Reaching the end exactly is eof without overrun; overrun is set only by a read that asked for
  // more than was left.
  EXPECT_TRUE(u.eof());
  EXPECT_FALSE(u.overrun);
}

TEST(Pickler, GrowsByDoubling) {
  ZOPickler p;
  EXPECT_EQ(p.capacity, 1024);
  for (int i = 0; i < 1000; ++i) p.writeInt(i);
  // 1000 ints of 4 bytes need 4000, so the capacity goes 1024, 2048, 4096. Reading them all back
  // shows that the bytes survived each move to a larger buffer.
  EXPECT_EQ(p.size, 4000);
  EXPECT_EQ(p.capacity, 4096);
  ZOUnpickler u(p.data, p.size);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(u.readInt(), i);
}

TEST(Unpickler, NeverReadsPastItsData) {
  testing::internal::CaptureStderr();
  {
    ZOUnpickler u("\x01\x02", 2);
    // An int needs four bytes and two are left. The failed read returns 0 and ends the input:
    // readByte below also gives 0, although neither byte was delivered, and the later failures log
    // nothing more.
    EXPECT_EQ(u.readInt(), 0);
    EXPECT_TRUE(u.overrun);
    EXPECT_TRUE(u.eof());
    EXPECT_EQ(u.readDouble(), 0);
    EXPECT_EQ(u.readByte(), 0);
  }
  // A string longer than what is left, and one with a negative length.
  ZOUnpickler longer("\xE8\x03\x00\x00" "abc", 7);
  // The length is 0x3E8 = 1000 with three bytes left. The literal is split before abc because a
  // hex escape swallows all hex digits that follow it.
  EXPECT_EQ(longer.readString(), "");
  EXPECT_TRUE(longer.overrun);
  ZOUnpickler negative("\xFF\xFF\xFF\xFF" "abc", 7);
  EXPECT_EQ(negative.readString(), "");
  // A damaged string without its terminator keeps what it holds.
  ZOUnpickler unterminated("\x02\x00\x00\x00" "ab", 6);
  EXPECT_EQ(unterminated.readString(), "ab");
  EXPECT_FALSE(unterminated.overrun);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Unexpected end of pickle data at byte 0 of 2\n"
            "Error: Unexpected end of pickle data at byte 4 of 7\n"
            "Error: Unexpected end of pickle data at byte 4 of 7\n");
}

// A bare Lua state: pickling needs nothing of the script host.
class Pickle : public testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    // The first loop cannot see keys that only b has, hence the second. Tables used as keys match
    // by identity only, and a cyclic table would recurse without end.
    ASSERT_EQ(run("function same(a, b)\n"
                  "  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end\n"
                  "  for k, v in pairs(a) do if not same(v, b[k]) then return false end end\n"
                  "  for k in pairs(b) do if a[k] == nil then return false end end\n"
                  "  return true\n"
                  "end\n"),
              "");
  }
  void TearDown() override { lua_close(L); }
  std::string run(const std::string& code) {
    if (luaL_dostring(L, code.c_str())) {
      // Copied before the pop, after which Lua may free the string. The error value must be a
      // string or number, as lua_tostring gives null for others.
      std::string message = lua_tostring(L, -1);
      lua_pop(L, 1);
      return message;
    }
    return "";
  }
  // The pickle of a Lua expression, as hexadecimal bytes; `log` receives
  // what pickling logged.
  std::string pickle(const std::string& expression, std::string* log = nullptr) {
    // Leaves the value on top of the stack, where pickle_value reads it and lets it stay; the pop
    // below removes it.
    EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << expression;
    ZOPickler p;
    testing::internal::CaptureStderr();
    pickle_value(L, &p);
    std::string out = testing::internal::GetCapturedStderr();
    if (log) *log = out;
    lua_pop(L, 1);
    return hex(p.data, p.size);
  }
  // Unpickles bytes into the global `got`; returns what was logged.
  std::string unpickle(const std::string& bytes) {
    ZOUnpickler u(bytes.data(), static_cast<int>(bytes.size()));
    testing::internal::CaptureStderr();
    unpickle_value(L, &u);
    std::string out = testing::internal::GetCapturedStderr();
    // Pops the value unpickle_value pushed, nil included, so a failed read also replaces the `got`
    // of an earlier call.
    lua_setglobal(L, "got");
    return out;
  }
  // A failing expression yields its error message as the value, which then shows up in the failed
  // comparison.
  std::string eval(const std::string& expression) {
    luaL_dostring(L, ("return tostring(" + expression + ")").c_str());
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }

  lua_State* L = nullptr;
};

TEST_F(Pickle, KnownBytes) {
  const std::string self = "(function() local t = {} t.me = t return t end)()";
  const std::string deep_self = "(function() local t = {a = {}} t.a.b = t return t end)()";
  const std::string self_key = "(function() local t = {} t[t] = 1 t.k = 2 return t end)()";
  auto cycle = [](const std::string& where) {
    return "Error: Table contains itself; the repeated reference at " + where + " is not pickled\n";
  };
  struct Case {
    std::string expression, bytes, log;
  };
  // Each value starts with a tag: 00 nil, 01 number, 02 bool, 03 string, 04 table. A table is key
  // and value pairs until a 00 stands where a key would. So {x = 1.5} is 04, the key 03 02 00 00
  // 00 78 00, the value 01 and eight bytes, then 00. Lua promises no order for hash keys, so
  // tables here write at most one of them.
  const Case cases[] = {
      {"{x = 1.5}", "04 03 02 00 00 00 78 00 01 00 00 00 00 00 00 F8 3F 00", ""},
      {"nil", "00", ""},
      {"true", "02 01", ""},
      {"-2", "01 00 00 00 00 00 00 00 C0", ""},
      {"'hi'", "03 03 00 00 00 68 69 00", ""},
      {"'a\\0b'", "03 02 00 00 00 61 00", ""},
      {"{}", "04 00", ""},
      {"{s = {false, 'hi'}}",
       "04 03 02 00 00 00 73 00 04 01 00 00 00 00 00 00 F0 3F 02 00 "
       "01 00 00 00 00 00 00 00 40 03 03 00 00 00 68 69 00 00 00",
       ""},
      {"{{{}}}", "04 01 00 00 00 00 00 00 F0 3F 04 01 00 00 00 00 00 00 F0 3F 04 00 00 00", ""},
      {"{[{}] = true}", "04 04 00 02 01 00", ""},
      // A table reached twice without a cycle is written twice.
      {"(function() local s = {} return {s, s} end)()",
       "04 01 00 00 00 00 00 00 F0 3F 04 00 01 00 00 00 00 00 00 00 40 04 00 00", ""},
      // What cannot be pickled: a value is written as nil, an entry with
      // such a key is left out whole.
      // The message names where the value was met.
      {"print", "00", "Error: Unsupported pickle type: 6 (function at value is not pickled)\n"},
      {"{f = print}", "04 03 02 00 00 00 66 00 00 00",
       "Error: Unsupported pickle type: 6 (function at value.f is not pickled)\n"},
      {"{a = {[2] = {['b c'] = print}}}",
       "04 03 02 00 00 00 61 00 04 01 00 00 00 00 00 00 00 40 04 03 04 00 00 00 62 20 63 00 00 00 00 00",
       "Error: Unsupported pickle type: 6 (function at value.a[2][\"b c\"] is not pickled)\n"},
      {"{[print] = 1}", "04 00", "Error: Unsupported pickle type: 6 (function at value[function] is not pickled)\n"},
      {"{[coroutine.create(function() end)] = {}}", "04 00",
       "Error: Unsupported pickle type: 8 (thread at value[thread] is not pickled)\n"},
      {"{[io.stdout] = 1}", "04 00", "Error: Unsupported pickle type: 7 (userdata at value[userdata] is not pickled)\n"},
      {self, "04 03 03 00 00 00 6D 65 00 00 00", cycle("value.me")},
      {deep_self, "04 03 02 00 00 00 61 00 04 03 02 00 00 00 62 00 00 00 00", cycle("value.a.b")},
      {self_key, "04 03 02 00 00 00 6B 00 01 00 00 00 00 00 00 00 40 00", cycle("value[table]")},
  };
  for (const Case& c : cases) {
    std::string log;
    EXPECT_EQ(pickle(c.expression, &log), c.bytes) << c.expression;
    EXPECT_EQ(log, c.log) << c.expression;
  }
}

TEST_F(Pickle, RoundTrip) {
  ASSERT_EQ(run("state = {name = 'player \\1\\255 one', level = 7, score = -12.25, big = 2^53, tiny = 1e-300,\n"
                "  alive = true, dead = false, [3] = 'three', [-1] = 'minus', [0.5] = 'half', [true] = 'yes',\n"
                "  list = {1, 2, {3, {4, {x = 'deep'}}}}, empty = {}}"),
            "");
  lua_getglobal(L, "state");
  ZOPickler p;
  pickle_value(L, &p);
  lua_pop(L, 1);
  EXPECT_EQ(unpickle(std::string(reinterpret_cast<char*>(p.data), p.size)), "");
  EXPECT_EQ(eval("same(state, got)"), "true");

  // An entry whose value cannot be pickled is missing; the rest survive.
  ASSERT_EQ(run("state = {f = print, a = 1, t = {g = print, b = 2}, [print] = 3, c = 'c'}"), "");
  lua_getglobal(L, "state");
  ZOPickler q;
  testing::internal::CaptureStderr();
  pickle_value(L, &q);
  std::string log = testing::internal::GetCapturedStderr();
  // Searched one by one because the order in which the table is traversed, and so the order of the
  // lines, is not fixed.
  for (const char* where : {"value.f", "value.t.g", "value[function]"})
    EXPECT_NE(log.find(std::string("(function at ") + where + " is not pickled)\n"), std::string::npos) << log;
  EXPECT_EQ(count_lines(log), 3) << log;
  lua_pop(L, 1);
  unpickle(std::string(reinterpret_cast<char*>(q.data), q.size));
  // Storing nil under a key leaves no entry, so f and g, written with nil values, are as absent as
  // the entry whose key was a function.
  EXPECT_EQ(eval("same(got, {a = 1, t = {b = 2}, c = 'c'})"), "true");
}

TEST_F(Pickle, DamagedAndTruncatedPickles) {
  const std::string whole = unhex(
      "04 03 02 00 00 00 73 00 04 01 00 00 00 00 00 00 F0 3F 02 00 "
      "01 00 00 00 00 00 00 00 40 03 03 00 00 00 68 69 00 00 00");
  // Every cut of a valid pickle reads without leaving the buffer: what is
  // missing is nil, and one line is logged.
  for (size_t n = 0; n < whole.size(); ++n) {
    // The pickle has 39 bytes. At n = 0 even the first tag is missing; at n = 38 only the outer
    // table's closing 00 is, which still counts as truncated.
    std::string log = unpickle(whole.substr(0, n));
    EXPECT_NE(log.find("Error: Unexpected end of pickle data"), std::string::npos) << n;
    EXPECT_EQ(count_lines(log), 1) << n << ": " << log;
    std::string type = eval("type(got)");
    EXPECT_TRUE(type == "nil" || type == "table") << n;
  }
  EXPECT_EQ(unpickle(whole), "");
  EXPECT_EQ(eval("same(got, {s = {false, 'hi'}})"), "true");

  // An unknown tag reads as nil and reading goes on with the next byte.
  EXPECT_EQ(unpickle(unhex("04 03 02 00 00 00 61 00 09 03 02 00 00 00 62 00 02 01 00")),
            "Error: Unexpected type while unpickling: 9\n");
  // The 09 stood as the value of a, so a gets nil and vanishes; the 03 after it is read as the tag
  // of the next key, b.
  EXPECT_EQ(eval("same(got, {b = true})"), "true");
  // A NaN key (no valid pickle holds one) is skipped with its value.
  EXPECT_EQ(unpickle(unhex("04 01 00 00 00 00 00 00 F8 7F 02 01 03 02 00 00 00 6B 00 02 01 00")),
            "Error: Unexpected NaN table key while unpickling\n");
  // Lua raises an error when NaN is used to store an entry. The value 02 01 still has to be
  // consumed, or its bytes would be taken for the next key.
  EXPECT_EQ(eval("same(got, {k = true})"), "true");
  // A length past the end inside a table.
  EXPECT_EQ(unpickle(unhex("04 03 FF FF FF 7F 61 00")), "Error: Unexpected end of pickle data at byte 6 of 8\n");
  // The length is 0x7FFFFFFF; added to position 6 it would overflow a 32-bit int.
  EXPECT_EQ(eval("same(got, {})"), "true");
}

TEST_F(Pickle, DeepNestingIsBounded) {
  // Exactly the limit round-trips; one level more is cut off with a log line.
  auto nest = [&](int levels) {
    // Counts from 2 because the innermost {} is already level one: nest(1) is a single empty
    // table.
    return "(function() local t = {} for i = 2, " + std::to_string(levels) +
           " do t = {t} end return t end)()";
  };
  auto depth = "(function() local n, t = 0, got while type(t) == 'table' do n, t = n + 1, t[1] end return n end)()";
  std::string log;
  std::string bytes = unhex(pickle(nest(kMaxPickleDepth), &log));
  EXPECT_EQ(log, "");
  EXPECT_EQ(unpickle(bytes), "");
  EXPECT_EQ(eval(depth), std::to_string(kMaxPickleDepth));

  bytes = unhex(pickle(nest(kMaxPickleDepth + 50), &log));
  // The text spells out the limit, so a change of kMaxPickleDepth also needs this line and the one
  // for unpickling changed. The 50 surplus levels give one line between them, and the outer 1000
  // still form a valid pickle.
  EXPECT_EQ(log, "Error: Tables nested deeper than 1000 levels are not pickled\n");
  EXPECT_EQ(unpickle(bytes), "");
  EXPECT_EQ(eval(depth), std::to_string(kMaxPickleDepth));

  // A damaged pickle of nothing but table tags (each one a key of the last).
  EXPECT_EQ(unpickle(std::string(100000, '\x04')),
            "Error: Pickle nests tables deeper than 1000 levels; the rest is not read\n");
  // Reading ends at the limit: the tags left over add no further lines, and the outermost table is
  // still handed back.
  EXPECT_EQ(eval("type(got)"), "table");
}

}  // namespace
