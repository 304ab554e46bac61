// HTTP requests that scripts start and then poll, one transfer per object.
// Nothing runs in the background: a transfer advances only inside poll(),
// which never waits, so a game can poll once a frame without losing frames.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "object/object.h"

ZO_DECLARE_TYPE(ZOHTTPRequest);

// zo.HTTPRequest(url [, data]): a GET, or a POST of `data`, started when the
// object is constructed. Collecting the object abandons a running transfer.
class ZOHTTPRequest : public ZOObject {
 public:
  ZOHTTPRequest();
  ZOHTTPRequest(const ZOHTTPRequest&) = delete;
  ZOHTTPRequest& operator=(const ZOHTTPRequest&) = delete;
  ~ZOHTTPRequest() override;
  // Starts the transfer; raises "missing URL" without a URL.
  void init(lua_State* L) override;

  // Creates the handles and starts the transfer; a request whose handles
  // cannot be set up is done and failed at once.
  void start();
  // Advances the transfer without waiting; nothing once done.
  void poll();
  // Abandons a running transfer as failed with "request cancelled".
  void cancel();
  // Ends the transfer: failed with `text` unless null (then as the
  // transport said); later calls change nothing.
  void finish(const char* text);
  // Appends bytes that arrived; false when they do not fit (the transfer
  // then fails).
  bool receive(const char* bytes, size_t n);

  bool succeeded() const { return done && error[0] == '\0'; }
  bool failed() const { return done && error[0] != '\0'; }

  // Both are set once: later values are ignored. The body may hold zero bytes.
  std::optional<std::string> url;
  std::optional<std::string> data;
  // The bytes received so far, always followed by a zero byte; may be null
  // only if its first allocation failed.
  char* response;
  uint32_t response_capacity;
  uint32_t response_length;
  // The transport's failure texts and the engine's own; empty while there
  // is no failure.
  char error[256];
  bool done;

  // What the transport (web/http_curl.cpp on the desktop, web/http_fetch.cpp
  // in the browser) keeps of a running transfer; null when there is none.
  struct Transfer;
  Transfer* transfer;

 private:
  void set_error(const char* text);
  // Ends and frees the transport's part of the transfer, if any.
  void release();
};
