// Framing and the connections' ready-state operations, over socket pairs.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "devlink/engine_side.h"
#include "devlink/link_socket.h"
#include "devlink/tool_side.h"

namespace {

// A connection of each kind, ready on one end of a socket pair; `peer` is
// the other end.
class Link : public testing::Test {
 protected:
  // Skips the handshake: the client gets one end of a fresh pair and is put straight into the
  // ready state. ReceiveFailures also calls this by hand, so it has to work on a client that has
  // already failed.
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer = sv[1];
    client.fd = sv[0];
    client.state = ZO_CLIENT_READY;
  }
  void TearDown() override {
    // A test that closes the peer itself sets `peer` to -1, or the same descriptor number would be
    // closed twice.
    if (peer >= 0) close(peer);
  }
  // The test's own thread does the reading later, so `bytes` must fit in the socket's buffer;
  // otherwise this write would block for good.
  void peer_writes(const std::string& bytes) {
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Shifting the unsigned copy keeps negative lengths well defined: 300 (0x12c) gives 2c 01 00 00,
  // and -1 gives four ff bytes.
  static std::string length_prefix(int32_t n) {
    uint32_t u = static_cast<uint32_t>(n);
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  }
  std::string received() {
    char* data = nullptr;
    int length = -1;
    if (!client.recvMsg(&data, &length)) return "<none>";
    std::string bytes(data, length);
    delete[] data;
    return bytes;
  }

  ZOClientConnection client;
  int peer = -1;
};

TEST_F(Link, SendWritesLittleEndianLengthThenPayload) {
  // The 4 counts the written-out zero byte, which is part of the payload: 4 bytes of length and 4
  // of payload make the 8 read below.
  client.sendMsg("Lhi\0", 4);
  ASSERT_TRUE(client.isReady()) << client.error_msg;
  char bytes[16];
  ASSERT_EQ(read(peer, bytes, sizeof bytes), 8);
  EXPECT_EQ(std::string(bytes, 8), std::string("\x04\0\0\0Lhi\0", 8));
}

TEST_F(Link, ReceivesWholeMessagesOneAtATime) {
  EXPECT_EQ(received(), "<none>") << "nothing to read is not an error";
  EXPECT_TRUE(client.isReady());
  // All three messages are in the socket at once (5, 4 and 304 bytes), so each call must stop at
  // its own message's end and leave the rest for the next.
  peer_writes(length_prefix(1) + "R" + length_prefix(0) + length_prefix(300) + std::string(300, 'x'));
  EXPECT_EQ(received(), "R");
  EXPECT_EQ(received(), "");
  EXPECT_EQ(received(), std::string(300, 'x'));
  EXPECT_EQ(received(), "<none>");
  EXPECT_TRUE(client.isReady());
}

TEST_F(Link, ReceiveFailures) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"", "Connection reset by peer."},                          // peer gone between messages
      {"\x05\0", "Unable to read message length."},               // length cut short
      {length_prefix(5) + "ab", "Connection reset by peer."},     // payload cut short
      {length_prefix(-1), "Message length -1 is out of range (0 to 67108864)."},
      {length_prefix(INT32_MIN), "Message length -2147483648 is out of range (0 to 67108864)."},
      {length_prefix(kZOMaxMessageLength + 1), "Message length 67108865 is out of range (0 to 67108864)."},
      {length_prefix(INT32_MAX), "Message length 2147483647 is out of range (0 to 67108864)."},
  };
  for (const Case& c : cases) {
    // Each case gets a new pair but the same client, so nothing of the previous case's cut message
    // may survive: a kept "ab" of 5 would swallow the next case's length bytes as payload.
    TearDown();
    SetUp();
    peer_writes(c.bytes);
    // Bytes already written stay readable after the close; the client meets the end of the stream
    // only behind them.
    close(peer);
    peer = -1;
    EXPECT_EQ(received(), "<none>");
    EXPECT_TRUE(client.isError());
    EXPECT_EQ(client.error_msg, c.error);
  }
}

TEST_F(Link, MessageArrivingInPiecesIsKeptUntilWhole) {
  // Every cut: inside the length and inside the payload.
  const std::string bytes = length_prefix(6) + std::string("Uab\0cd", 6);
  // The frame is 10 bytes, so cuts run from 1 to 9: 1 to 3 split the length, 4 falls between
  // length and payload, 5 to 9 split the payload.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    peer_writes(bytes.substr(0, cut));
    EXPECT_EQ(received(), "<none>") << cut;
    EXPECT_TRUE(client.isReady()) << cut << ": " << client.error_msg;
    peer_writes(bytes.substr(cut));
    EXPECT_EQ(received(), std::string("Uab\0cd", 6)) << cut;
  }
}

TEST_F(Link, ReadsNoMoreThanItsBudget) {
  peer_writes(length_prefix(300) + std::string(300, 'x') + length_prefix(1) + "R");
  // The budget counts length bytes too. The first frame is 304 bytes: 100 now and 204 on the next
  // call finish it exactly, and the last frame needs 4 + 1 = 5.
  client.recv_budget = 100;
  EXPECT_EQ(received(), "<none>");
  EXPECT_EQ(client.recv_budget, 0u);
  client.recv_budget = 204;
  EXPECT_EQ(received(), std::string(300, 'x'));
  EXPECT_EQ(client.recv_budget, 0u);
  client.recv_budget = 5;
  EXPECT_EQ(received(), "R");
}

TEST_F(Link, PeerThatStallsInTheMiddleOfAMessageIsGivenUp) {
  // The real wait is kZOLinkStallSeconds; a short one stands in for it.
  client.stall_timeout = std::chrono::milliseconds(30);
  peer_writes(length_prefix(10) + "abc");
  EXPECT_EQ(received(), "<none>");
  EXPECT_TRUE(client.isReady()) << "the rest may still come";
  // 10 ms is within the 30 ms limit; the 50 ms pause further down exceeds it with no new byte, and
  // the next receive call reports the failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  peer_writes("d");  // a byte now and then keeps it going
  EXPECT_EQ(received(), "<none>");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(received(), "<none>");
  EXPECT_TRUE(client.isError());
  EXPECT_EQ(client.error_msg, "Timed out in the middle of a message.");
}

TEST_F(Link, PeerThatStopsReadingIsGivenUpAndNeverHoldsTheSender) {
  client.stall_timeout = std::chrono::milliseconds(30);
  const std::string big(8 << 20, 'b');  // far more than the socket holds
  client.sendMsg(big.data(), static_cast<int>(big.size()));
  EXPECT_TRUE(client.isReady()) << client.error_msg;
  EXPECT_GT(client.unsent(), 0u) << "the rest waits for the peer";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // An unlimited budget leaves the full socket as the only thing that can hold the flush back.
  size_t budget = SIZE_MAX;
  client.flush(&budget);
  EXPECT_TRUE(client.isError());
  EXPECT_EQ(client.error_msg, "Unable to send entire message.");
}

TEST_F(Link, SendToAClosedPeerFailsWithoutKillingTheProcess) {
  close(peer);
  peer = -1;
  // Writing to a closed socket normally raises SIGPIPE, which ends the process by default;
  // reaching the checks below shows the send turned it into an error.
  client.sendMsg("R", 1);
  EXPECT_TRUE(client.isError());
  EXPECT_EQ(client.error_msg, "Broken pipe");
}

TEST(LinkState, OutsideReadyIsNotReady) {
  // No socket is needed here: the state alone makes both calls fail, and the failure moves the
  // connection into the error state.
  ZOClientConnection client;
  client.state = ZO_CLIENT_LISTENING;
  client.sendMsg("R", 1);
  EXPECT_TRUE(client.isError());
  EXPECT_EQ(client.error_msg, "Not ready");

  ZOServerConnection server;
  char* data = nullptr;
  int length = 0;
  EXPECT_FALSE(server.recvMsg(&data, &length));
  EXPECT_TRUE(server.isError());
  EXPECT_EQ(server.error_msg, "Not ready");
  EXPECT_EQ(data, nullptr);
}

TEST(LinkState, StateTexts) {
  ZOClientConnection client;
  ZOServerConnection server;
  const char* client_texts[] = {"initialized", "broadcasting", "listening", "ready", "error", "closed", "unknown"};
  const char* server_texts[] = {"Initialized", "Waiting for broadcast", "Connecting to client", "Ready", "Error",
                                "Closed",      "unknown"};
  // The state number is the index into both tables; 6 is one past the last named state, and -1
  // below tests the other side of the range.
  for (int s = 0; s <= 6; ++s) {
    client.state = server.state = s;
    EXPECT_STREQ(client.stateStr(), client_texts[s]);
    EXPECT_STREQ(server.stateStr(), server_texts[s]);
  }
  client.state = server.state = -1;
  EXPECT_STREQ(client.stateStr(), "unknown");
  EXPECT_STREQ(server.stateStr(), "unknown");
  client.state = server.state = 0;
  EXPECT_TRUE(client.isTryingToConnect());
}

}  // namespace
