// The debugger's message framing and JSON, as an editor's bytes arrive.
#include <gtest/gtest.h>

#include <string>

#include "debug/dap_reader.h"

namespace {

// Frames a body as the protocol does: its length in bytes, not characters, then a blank line and
// the body.
std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

// Feeds one stream of two messages in pieces of 1, 3, 7 and 1000 bytes, the last size taking the
// whole stream at once, so headers and bodies are split at many places. After each piece the
// reader is drained and must then ask for more, not fail on a partial message.
TEST(DapReader, WholeMessagesFromAnyPieces) {
  // The raw string leaves the escapes to the JSON parser. The last two are a surrogate pair that
  // must join into one character, four bytes in UTF-8.
  const std::string second = R"({"s":"\u00e9\ud83d\ude00"})";
  const std::string stream = frame(R"({"seq":1,"type":"request","command":"initialize"})") + "Content-Length: " +
                             std::to_string(second.size()) + "\r\nContent-Type: application/json\r\n\r\n" + second;
  for (size_t piece : {1, 3, 7, 1000}) {
    ZODapReader reader;
    std::vector<ZOJson> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
      ZOJson m;
      std::string error;
      ZODapReader::Result r;
      while ((r = reader.next(&m, &error)) == ZODapReader::kMessage) got.push_back(m);
      ASSERT_EQ(r, ZODapReader::kNeedMore) << error;
    }
    ASSERT_EQ(got.size(), 2u) << piece;
    EXPECT_EQ(got[0]["command"].str(), "initialize");
    EXPECT_EQ(got[0]["seq"].integer(0), 1);
    EXPECT_EQ(got[1]["s"].str(), "\xC3\xA9\xF0\x9F\x98\x80");
  }
}

// Separates two kinds of failure. After bad JSON the length is still known, so the reader can go
// on behind that body; after a bad header the next message's start is unknown. An oversized
// length, or a long header without a line end, is refused at once instead of waiting for more
// bytes.
TEST(DapReader, BadMessagesAndBrokenStreams) {
  struct Case {
    std::string bytes;
    ZODapReader::Result result;
    const char* error;
  } cases[] = {
      {frame("{not json"), ZODapReader::kBadMessage, "invalid JSON"},
      {frame("[1]"), ZODapReader::kBadMessage, "JSON object"},
      {frame(std::string(300, '[') + std::string(300, ']')), ZODapReader::kBadMessage, "nested too deeply"},
      {frame(R"({"a":"\ud800"})"), ZODapReader::kMessage, ""},
      {"Content-Length: 5000000000\r\n\r\n{", ZODapReader::kBroken, "more than"},
      {"Content-Length: -1\r\n\r\n", ZODapReader::kBroken, "bad Content-Length"},
      {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", ZODapReader::kBroken, "bad Content-Length"},
      {"Content-Type: x\r\n\r\n{}", ZODapReader::kBroken, "no Content-Length"},
      {"garbage\r\n\r\n", ZODapReader::kBroken, "without ':'"},
      {std::string(2000, 'x'), ZODapReader::kBroken, "header longer"},
  };
  for (const Case& c : cases) {
    ZODapReader reader;
    reader.feed(c.bytes.data(), c.bytes.size());
    ZOJson m;
    std::string error;
    EXPECT_EQ(reader.next(&m, &error), c.result) << c.bytes.substr(0, 60);
    // The row that succeeds expects an empty text, which find() matches in any string.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.result == ZODapReader::kBadMessage) {
      // The stream goes on after a bad message.
      const std::string next = frame("{}");
      reader.feed(next.data(), next.size());
      EXPECT_EQ(reader.next(&m, &error), ZODapReader::kMessage);
    }
    // Broken is final: even a well-formed message fed afterwards is refused.
    if (c.result == ZODapReader::kBroken) {
      const std::string next = frame("{}");
      reader.feed(next.data(), next.size());
      EXPECT_EQ(reader.next(&m, &error), ZODapReader::kBroken);
    }
  }
}

TEST(DapJson, WritesValidJsonFromAnyBytes) {
  ZOJson v = ZOJson::Object()
                 .set("text", std::string("a\"\\\n\x01\xff\xC3\xA9", 8))
                 .set("n", 0.5)
                 .set("big", 1e300)
                 .set("whole", 42)
                 .set("list", ZOJson::Array().push(true).push(ZOJson()));
  EXPECT_EQ(v.dump(), R"({"text":"a\"\\\n\u0001)" "\xEF\xBF\xBD\xC3\xA9" R"(","n":0.5,"big":1.0000000000000001e+300,"whole":42,"list":[true,null]})");
  std::string error;
  EXPECT_EQ(ZOJson::parse(v.dump(), &error).dump(), v.dump()) << error;
}

}  // namespace
