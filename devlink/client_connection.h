// The running engine's end of the development link: it announces itself with
// one UDP broadcast, then waits a few steps for the tool to connect back.
//
//   ZOClientConnection c;
//   while (c.isTryingToConnect()) c.connectStep();   // once per frame
//   if (c.isReady()) c.sendMsg(bytes, n);
#pragma once

#include <string>

enum ZOClientState {
  ZO_CLIENT_INITIALIZED = 0,
  ZO_CLIENT_BROADCASTING = 1,
  ZO_CLIENT_LISTENING = 2,
  ZO_CLIENT_READY = 3,
  ZO_CLIENT_ERROR = 4,
  ZO_CLIENT_CLOSED = 5,
};

class ZOClientConnection {
 public:
  ZOClientConnection() = default;
  ZOClientConnection(const ZOClientConnection&) = delete;
  ZOClientConnection& operator=(const ZOClientConnection&) = delete;
  virtual ~ZOClientConnection();

  // One step, never waiting: initialised -> broadcasting -> (announce and
  // listen) listening -> (a tool connected) ready; a listening client that
  // sees no tool for kZOMaxAcceptAttempts steps closes. Ready, error and
  // closed stay as they are.
  void connectStep();
  bool isReady() const { return state == ZO_CLIENT_READY; }
  bool isError() const { return state == ZO_CLIENT_ERROR; }
  bool isTryingToConnect() const { return state <= ZO_CLIENT_LISTENING; }
  // Sends one message; a failure (or any state but ready) enters the error state.
  void sendMsg(const char* data, int length);
  // True with a new[] buffer (the caller releases it with delete[]) when a
  // message had begun to arrive; false when none had, or on a failure
  // (which enters the error state).
  bool recvMsg(char** data, int* length);
  const char* stateStr() const;
  void closeClient();

  int state = ZO_CLIENT_INITIALIZED;
  int fd = -1;             // the listening socket, then the connection
  std::string error_msg;   // empty until an error
  int accept_attempts = 0;

 private:
  void broadcastStep();
  void listenStep();
  // Enters the error state with `text`, or with the system's text for errno.
  void fail(const char* text = nullptr);
};
