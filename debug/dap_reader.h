// The framing of the debugger's protocol: each message is a header block
// ("Content-Length: N", other header lines ignored, ended by an empty line,
// lines ended by CR LF) followed by N bytes of JSON. Bytes arrive in any
// pieces; the reader hands back whole messages.
#pragma once

#include <cstddef>
#include <string>

#include "debug/json_value.h"

// Longest header block and message body the engine takes. A client that
// goes past either cannot be followed any further (where the next message
// starts is lost), so its connection is closed.
constexpr size_t kZODapMaxHeader = 1024;
constexpr size_t kZODapMaxBody = 4 << 20;

class ZODapReader {
 public:
  enum Result {
    kNeedMore,    // no whole message yet
    kMessage,     // *message holds the next message (a JSON object)
    kBadMessage,  // a whole message that is not a JSON object: *error says
                  // why; the stream goes on after it
    kBroken,      // bad framing: *error says why; nothing more can be read
  };
  void feed(const char* bytes, size_t size);
  Result next(ZOJson* message, std::string* error);

 private:
  std::string buffer_;
  bool broken_ = false;
};

// One message with its header, ready to write.
std::string zoDapFrame(const ZOJson& message);
