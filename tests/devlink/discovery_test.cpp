// The engine and the tool finding each other: announcement, connection and
// the first messages. Every test runs in a network of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "devlink/engine_side.h"
#include "devlink/link_socket.h"
#include "devlink/tool_side.h"
#include "support/private_network.h"

namespace {

// Steps the server until its state is no longer `state`; false after a
// generous wait (delivery through the virtual interfaces is asynchronous).
bool step_server_past(ZOServerConnection* server, int state) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server->state == state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    server->connectStep();
    if (server->state == state) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for a datagram to be there to read (or a connection to accept):
// even on loopback, delivery may come after the sender's call returns (a
// loaded machine defers it).
bool arrived(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 30000) == 1;
}

// The next message, once it has arrived whole; "<none>" after a generous
// wait or on a failure.
std::string receive(ZOLinkConnection* c) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char* data = nullptr;
  int length = 0;
  while (c->isReady() && std::chrono::steady_clock::now() < deadline) {
    if (c->recvMsg(&data, &length)) {
      std::string bytes(data, length);
      delete[] data;
      return bytes;
    }
    arrived(c->fd);
  }
  return "<none>";
}

std::string address_of(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

TEST(Discovery, ClientWithoutToolGivesUpOnTheSixtyThirdStep) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  ZOClientConnection client;
  client.connectStep();
  EXPECT_EQ(client.state, ZO_CLIENT_BROADCASTING);
  client.connectStep();
  ASSERT_EQ(client.state, ZO_CLIENT_LISTENING) << client.error_msg;
  for (int attempt = 1; attempt <= kZOMaxAcceptAttempts; ++attempt) {
    client.connectStep();
    ASSERT_EQ(client.state, ZO_CLIENT_LISTENING) << "step " << attempt + 2;
    EXPECT_EQ(client.accept_attempts, attempt);
  }
  client.connectStep();
  EXPECT_EQ(client.state, ZO_CLIENT_CLOSED);
  EXPECT_EQ(client.fd, -1);
  EXPECT_FALSE(client.isTryingToConnect());
  client.connectStep();
  EXPECT_EQ(client.state, ZO_CLIENT_CLOSED) << "a closed client stays closed";
}

// A machine with loopback only: the announcement has no route, which is
// no failure of the link. The engine listens without a time limit, and a
// tool given the address connects, tried before the engine listens too.
TEST(Discovery, WithoutRouteForTheAnnouncementToolConnectsByAddress) {
  PrivateNetwork network(PrivateNetwork::kLoopbackOnly);
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  ZOServerConnection server;
  server.direct = true;
  server.client_addr.sin_family = AF_INET;
  server.client_addr.sin_port = htons(kZOLinkPort);
  server.client_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int step = 0; step < 10; ++step) {
    server.connectStep();
    ASSERT_FALSE(server.isError()) << "no engine yet is no error: " << server.error_msg;
    ASSERT_FALSE(server.isReady());
    std::this_thread::sleep_for(ZOServerConnection::kDirectRetry / 5);
  }

  ZOClientConnection client;
  client.connectStep();
  client.connectStep();
  ASSERT_EQ(client.state, ZO_CLIENT_LISTENING) << client.error_msg;
  EXPECT_EQ(client.announce_error, "Network is unreachable");
  for (int step = 0; step < 2 * kZOMaxAcceptAttempts; ++step) client.connectStep();
  ASSERT_EQ(client.state, ZO_CLIENT_LISTENING) << "still listening";

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!server.isReady() && !server.isError() && std::chrono::steady_clock::now() < deadline) {
    server.connectStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(server.isReady()) << server.stateStr() << " " << server.error_msg;
  ASSERT_TRUE(arrived(client.fd));
  client.connectStep();
  ASSERT_TRUE(client.isReady()) << client.stateStr() << " " << client.error_msg;
  server.sendMsg("R", 1);
  EXPECT_EQ(receive(&client), "R") << client.error_msg;
}

TEST(Discovery, ToolFindsEngineAndBothExchangeMessages) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  ZOServerConnection server;
  server.connectStep();
  ASSERT_EQ(server.state, ZO_SERVER_WAITING_FOR_BROADCAST) << server.error_msg;
  server.connectStep();
  EXPECT_EQ(server.state, ZO_SERVER_WAITING_FOR_BROADCAST) << "nothing announced yet";

  ZOClientConnection client;
  client.connectStep();
  client.sendMsg("R", 1);
  EXPECT_EQ(client.error_msg, "Not ready");
  client.state = ZO_CLIENT_BROADCASTING;
  client.error_msg.clear();
  client.connectStep();
  ASSERT_EQ(client.state, ZO_CLIENT_LISTENING) << client.error_msg;

  ASSERT_TRUE(step_server_past(&server, ZO_SERVER_WAITING_FOR_BROADCAST));
  ASSERT_EQ(server.state, ZO_SERVER_CONNECTING_TO_CLIENT) << server.error_msg;
  EXPECT_EQ(address_of(server.client_addr), kPrivateNetworkAddress);
  EXPECT_EQ(ntohs(server.client_addr.sin_port), kZOLinkPort);
  ASSERT_TRUE(arrived(client.fd)) << "the connection reaches the listening engine";
  client.connectStep();
  ASSERT_TRUE(client.isReady()) << client.stateStr() << " " << client.error_msg;
  server.connectStep();
  ASSERT_TRUE(server.isReady()) << server.error_msg;

  server.sendMsg("Umain.lua\0x", 11);
  client.sendMsg("Lhello\0", 7);
  EXPECT_EQ(receive(&client), std::string("Umain.lua\0x", 11)) << client.error_msg;
  EXPECT_EQ(receive(&server), std::string("Lhello\0", 7)) << server.error_msg;
  char* data = nullptr;
  int length = 0;

  // The engine goes away between two messages.
  client.closeClient();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.isReady() && std::chrono::steady_clock::now() < deadline) EXPECT_FALSE(server.recvMsg(&data, &length));
  EXPECT_EQ(server.error_msg, "Connection reset by peer.");
}

TEST(Discovery, OnlyTheAnnouncementIsAnAnnouncement) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  // Something to connect to once a datagram is taken for an announcement.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_port = htons(kZOLinkPort);
  here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&here), sizeof here), 0);
  ASSERT_EQ(listen(listener, 1), 0);

  ZOServerConnection server;
  server.connectStep();
  ASSERT_EQ(server.state, ZO_SERVER_WAITING_FOR_BROADCAST) << server.error_msg;
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  const std::string ignored[] = {
      "zorvelx",                                // a further letter
      "zorve",                                  // too short
      std::string("zorvel\0", 7) + std::string(57, 'y'),  // 64 bytes: too long
      std::string(200, 'z'),                    // far too long
      "",                                       // empty
      "ZORVEL",                                 // case matters
  };
  for (const std::string& datagram : ignored) {
    ASSERT_EQ(sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&here), sizeof here),
              static_cast<ssize_t>(datagram.size()));
    ASSERT_TRUE(arrived(server.fd)) << "'" << datagram << "'";
    server.connectStep();
    EXPECT_EQ(server.state, ZO_SERVER_WAITING_FOR_BROADCAST) << "'" << datagram << "'";
  }
  std::string accepted = std::string("zorvel\0", 7) + std::string(56, 'm');  // 63 bytes
  ASSERT_EQ(sendto(udp, accepted.data(), accepted.size(), 0, reinterpret_cast<sockaddr*>(&here), sizeof here),
            static_cast<ssize_t>(accepted.size()));
  ASSERT_TRUE(arrived(server.fd));
  server.connectStep();
  EXPECT_EQ(server.state, ZO_SERVER_CONNECTING_TO_CLIENT) << server.error_msg;
  EXPECT_EQ(address_of(server.client_addr), "127.0.0.1");
  close(udp);
  close(listener);
}

}  // namespace
