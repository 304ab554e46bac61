// A stand-in for the development tool that the tests drive byte by byte:
// it finds the engine as kelvane-push does (retrying after any failure
// until a generous deadline) and then writes whatever a test wants.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "devlink/tool_side.h"
#include "support/test_support.h"

class FakeTool {
 public:
  // Waits for an announcement and connects; a refused or failed attempt
  // starts over, as the tool does. False after a generous wait.
  bool connect() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    server_ = std::make_unique<ZOServerConnection>();
    while (!server_->isReady()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (server_->isError() || server_->state == ZO_SERVER_CLOSED)
        server_ = std::make_unique<ZOServerConnection>();
      server_->connectStep();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Writes all of `bytes`, waiting for the engine to take them; false when
  // the engine dropped the connection.
  bool send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = ::send(server_->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  int fd() const { return server_->fd; }
  void close() { server_->closeServer(); }

 private:
  std::unique_ptr<ZOServerConnection> server_;
};

inline std::string frame(const std::string& payload) {
  uint32_t n = static_cast<uint32_t>(payload.size());
  return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + payload;
}

