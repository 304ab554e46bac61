// The debugger's message reader: bytes from an editor in any pieces. Every
// message it hands back is a JSON object that the writer turns into text the
// reader takes back, stable after one round, and a broken stream stays broken.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/dap_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZODapReader reader;
  // The first byte picks the size of the pieces the rest arrives in.
  const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  bool broken = false;
  for (size_t at = size > 0 ? 1 : 0; at < size; at += piece) {
    reader.feed(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
    while (true) {
      ZOJson message;
      std::string error;
      ZODapReader::Result r = reader.next(&message, &error);
      if (r == ZODapReader::kNeedMore) break;
      if (r == ZODapReader::kBroken) {
        broken = true;
        break;
      }
      if (broken) abort();  // nothing after a break
      if (r == ZODapReader::kBadMessage) {
        if (error.empty()) abort();
        continue;
      }
      if (!message.is_object()) abort();
      // The writer's text is always JSON. Bytes that are not UTF-8 become
      // U+FFFD on the way, so two names may become one: after one round
      // the text is stable.
      const std::string written = message.dump();
      std::string why;
      const std::string text = ZOJson::parse(written, &why).dump();
      if (!why.empty()) {
        fprintf(stderr, "the writer wrote what the reader refuses: %s (%s)\n", written.c_str(), why.c_str());
        abort();
      }
      ZOJson again = ZOJson::parse(text, &why);
      if (!why.empty() || again.dump() != text) {
        fprintf(stderr, "round trip failed: %s (%s)\n", text.c_str(), why.c_str());
        abort();
      }
      // A frame of it reads back as the same message.
      ZODapReader second;
      const std::string framed = zoDapFrame(again);
      second.feed(framed.data(), framed.size());
      ZOJson read;
      if (second.next(&read, &why) != ZODapReader::kMessage || read.dump() != text) abort();
    }
    if (broken) break;
  }
  return 0;
}
