// The developer tool's end of the development link: it waits for an
// engine's announcement and connects back to the address it came from.
// Whoever announces first is trusted: the link is for development machines.
#pragma once

#include <netinet/in.h>

#include "devlink/link_socket.h"

enum ZOServerState {
  ZO_SERVER_INITIALIZED = 0,
  ZO_SERVER_WAITING_FOR_BROADCAST = 1,
  ZO_SERVER_CONNECTING_TO_CLIENT = 2,
  ZO_SERVER_READY = 3,
  ZO_SERVER_ERROR = 4,
  ZO_SERVER_CLOSED = 5,
};

static_assert(ZO_SERVER_READY == ZOLinkConnection::kReady && ZO_SERVER_ERROR == ZOLinkConnection::kError &&
                  ZO_SERVER_CLOSED == ZOLinkConnection::kClosed,
              "the states that both ends share");

class ZOServerConnection : public ZOLinkConnection {
 public:
  // One step: initialised -> (bound to the announcement port) waiting for
  // broadcast -> (an announcement arrived; connected, blocking) connecting
  // to client -> (writable; waits up to a second) ready. Waiting for an
  // announcement never blocks.
  //
  // A direct connection (`direct`, to `client_addr`) listens for no
  // announcement: while waiting it tries to connect, at most every
  // kDirectRetry and without blocking, and an engine that is not listening
  // yet (refused, unreachable, no answer) is waited for, not an error.
  void connectStep();
  const char* stateStr() const;
  void closeServer();

  sockaddr_in client_addr{};  // where the announcement came from, or the direct address
  bool direct = false;
  static constexpr std::chrono::milliseconds kDirectRetry{50};

 private:
  void waitStep();
  void directStep();
  void connectingStep();
  // A direct connection's attempt that found no engine: back to waiting.
  void retryLater();

  Clock::time_point next_attempt_{};
};
