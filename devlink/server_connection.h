// The developer tool's end of the development link: it waits for an
// engine's announcement and connects back to the address it came from.
// Whoever announces first is trusted: the link is for development machines.
#pragma once

#include <netinet/in.h>

#include <string>

enum ZOServerState {
  ZO_SERVER_INITIALIZED = 0,
  ZO_SERVER_WAITING_FOR_BROADCAST = 1,
  ZO_SERVER_CONNECTING_TO_CLIENT = 2,
  ZO_SERVER_READY = 3,
  ZO_SERVER_ERROR = 4,
  ZO_SERVER_CLOSED = 5,
};

class ZOServerConnection {
 public:
  ZOServerConnection() = default;
  ZOServerConnection(const ZOServerConnection&) = delete;
  ZOServerConnection& operator=(const ZOServerConnection&) = delete;
  virtual ~ZOServerConnection();

  // One step: initialised -> (bound to the announcement port) waiting for
  // broadcast -> (an announcement arrived; connected, blocking) connecting
  // to client -> (writable; waits up to a second) ready. Waiting for an
  // announcement never blocks.
  void connectStep();
  bool isReady() const { return state == ZO_SERVER_READY; }
  bool isError() const { return state == ZO_SERVER_ERROR; }
  // As ZOClientConnection's.
  void sendMsg(const char* data, int length);
  bool recvMsg(char** data, int* length);
  const char* stateStr() const;
  void closeServer();

  int state = ZO_SERVER_INITIALIZED;
  int fd = -1;  // the announcement socket, then the connection
  sockaddr_in client_addr{};  // where the announcement came from
  std::string error_msg;      // empty until an error

 private:
  void waitStep();
  void connectingStep();
  void fail(const char* text = nullptr);
};
