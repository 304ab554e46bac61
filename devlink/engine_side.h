// The running engine's end of the development link: it announces itself with
// one UDP broadcast, then waits a few steps for the tool to connect back.
//
//   ZOClientConnection c;
//   while (c.isTryingToConnect()) c.connectStep();   // once per frame
//   if (c.isReady()) c.sendMsg(bytes, n);
#pragma once

#include "devlink/link_socket.h"

enum ZOClientState {
  ZO_CLIENT_INITIALIZED = 0,
  ZO_CLIENT_BROADCASTING = 1,
  ZO_CLIENT_LISTENING = 2,
  ZO_CLIENT_READY = 3,
  ZO_CLIENT_ERROR = 4,
  ZO_CLIENT_CLOSED = 5,
};

static_assert(ZO_CLIENT_READY == ZOLinkConnection::kReady && ZO_CLIENT_ERROR == ZOLinkConnection::kError &&
                  ZO_CLIENT_CLOSED == ZOLinkConnection::kClosed,
              "the states that both ends share");

class ZOClientConnection : public ZOLinkConnection {
 public:
  // One step, never waiting: initialised -> broadcasting -> (listen, then
  // announce) listening -> (a tool connected) ready; a listening client that
  // announced itself and sees no tool for kZOMaxAcceptAttempts steps closes.
  // One whose announcement could not go out (a machine with loopback only
  // has no route for it) keeps listening, for a tool that is given the
  // address (kelvane-push --address), and tries the announcement again
  // every kZOMaxAcceptAttempts steps. Ready, error and closed stay as they
  // are.
  void connectStep();
  bool isTryingToConnect() const { return state <= ZO_CLIENT_LISTENING; }
  const char* stateStr() const;
  void closeClient();

  int accept_attempts = 0;
  // Why the announcement did not go out; empty when it did.
  std::string announce_error;

 private:
  void broadcastStep();
  void listenStep();
};
