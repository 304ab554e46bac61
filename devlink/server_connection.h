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
  void connectStep();
  const char* stateStr() const;
  void closeServer();

  sockaddr_in client_addr{};  // where the announcement came from

 private:
  void waitStep();
  void connectingStep();
};
