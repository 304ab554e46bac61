/*
 * Cuts an incoming byte stream into JSON messages and puts the same header on outgoing ones. Bytes
 * fed in collect in one buffer, and each call to next() takes at most one message off its front,
 * so a caller repeats it until it gets kNeedMore. A framing error is final: later bytes are
 * dropped and later calls return kBroken.
 */
#include "debug/dap_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

void ZODapReader::feed(const char* bytes, size_t size) {
  if (!broken_) buffer_.append(bytes, size);
}

ZODapReader::Result ZODapReader::next(ZOJson* message, std::string* error) {
  if (broken_) {
    *error = "the stream is broken";
    return kBroken;
  }
  size_t end = buffer_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (buffer_.size() <= kZODapMaxHeader) return kNeedMore;
    broken_ = true;
    *error = "header longer than " + std::to_string(kZODapMaxHeader) + " bytes";
    return kBroken;
  }
  if (end > kZODapMaxHeader) {
    broken_ = true;
    *error = "header longer than " + std::to_string(kZODapMaxHeader) + " bytes";
    return kBroken;
  }
  // Header lines: only Content-Length counts, and it must come once.
  long length = -1;
  size_t line = 0;
  while (line < end) {
    size_t eol = buffer_.find("\r\n", line);
    // The last header line ends at the terminator itself, so eol equals end and the loop stops.
    if (eol == std::string::npos || eol > end) eol = end;
    std::string text = buffer_.substr(line, eol - line);
    line = eol + 2;
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
      broken_ = true;
      *error = "header line without ':'";
      return kBroken;
    }
    std::string name = text.substr(0, colon);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (name != "content-length") continue;
    const char* value = text.c_str() + colon + 1;
    while (*value == ' ') ++value;
    char* stop;
    long n = strtol(value, &stop, 10);
    // strtol would accept a sign or leading whitespace, so the first character must be a digit; a
    // repeated header fails on length >= 0.
    if (length >= 0 || !isdigit(static_cast<unsigned char>(*value)) || *stop != '\0' || n < 0) {
      broken_ = true;
      *error = "bad Content-Length";
      return kBroken;
    }
    if (n > static_cast<long>(kZODapMaxBody)) {
      broken_ = true;
      *error = "message of " + std::to_string(n) + " bytes, more than " + std::to_string(kZODapMaxBody);
      return kBroken;
    }
    length = n;
  }
  if (length < 0) {
    broken_ = true;
    *error = "no Content-Length";
    return kBroken;
  }
  const size_t body = end + 4;
  // Nothing is consumed yet, so the header is parsed again next time. "Content-Length: 2" gives
  // end 17 and body 21, so 23 bytes are needed.
  if (buffer_.size() - body < static_cast<size_t>(length)) return kNeedMore;
  std::string text = buffer_.substr(body, length);
  // Removed before parsing, so bad JSON costs only this message.
  buffer_.erase(0, body + length);
  std::string why;
  *message = ZOJson::parse(text, &why);
  if (!why.empty()) {
    *error = "invalid JSON " + why;
    return kBadMessage;
  }
  if (!message->is_object()) {
    *error = "a message must be a JSON object";
    return kBadMessage;
  }
  return kMessage;
}

std::string zoDapFrame(const ZOJson& message) {
  std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
