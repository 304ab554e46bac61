// What both ends of the development link share: the port, the announcement,
// the limits, and the framing of messages on the TCP stream (a 4-byte signed
// little-endian length, then that many payload bytes).
//
// Connected streams are read and written without ever waiting: a message
// arrives, or leaves, in as many pieces as the network makes of it, one
// owner's step at a time, so that a slow or hostile peer costs a frame no
// more than the bytes it moves.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

constexpr int kZOLinkPort = 14091;  // the UDP announcement and the TCP stream alike
// Sent by the engine to 255.255.255.255, without a terminating zero byte.
constexpr char kZOAnnouncement[] = "zorvel";
constexpr int kZOAnnouncementLength = 6;
// Datagrams of this many bytes or more are never announcements.
constexpr int kZOMaxDatagram = 64;
// Steps a listening engine waits for the tool before it gives up.
constexpr int kZOMaxAcceptAttempts = 60;
// Largest payload either end accepts: plenty for a game's files. A larger
// (or negative) length fails the receive before anything is allocated.
constexpr int kZOMaxMessageLength = 64 * 1024 * 1024;
// A peer that sends part of a message and then nothing more, or that takes
// none of the bytes waiting for it, for this long is given up.
constexpr int kZOLinkStallSeconds = 10;
// What one step of either end reads at most: whole small messages, or a
// frame's share of a large one.
constexpr size_t kZOLinkBytesPerStep = 256 * 1024;
constexpr int kZOLinkMessagesPerStep = 256;

// Error texts of the connections.
extern const char* const kZONotReady;
extern const char* const kZOConnectionReset;
extern const char* const kZOReceiveStalled;  // the peer stopped in the middle of a message

// Result of a receive: a whole message, nothing (yet), or a failure.
enum ZOLinkRecv { ZO_LINK_MESSAGE, ZO_LINK_NOTHING, ZO_LINK_FAILED };

// Framed messages arriving on a stream in pieces. Never waits: what has
// arrived of a message is kept until the rest comes.
class ZOLinkReader {
 public:
  ZOLinkReader() = default;
  ZOLinkReader(const ZOLinkReader&) = delete;
  ZOLinkReader& operator=(const ZOLinkReader&) = delete;
  ~ZOLinkReader() { clear(); }
  // Reads at most *budget bytes of what has arrived on fd (any blocking
  // mode) and lowers *budget by what it read. A whole message gives *data,
  // a new[] buffer of exactly *length bytes (an empty payload still gets
  // one) that the caller releases with delete[]. Nothing means no whole
  // message yet; a failure (end of stream, a length out of range, a read
  // error) sets *error.
  ZOLinkRecv read(int fd, size_t* budget, char** data, int* length, std::string* error);
  // Part of a message has arrived and the rest has not.
  bool inMessage() const { return prefix_got_ > 0; }
  void clear();

 private:
  unsigned char prefix_[4] = {};
  int prefix_got_ = 0;
  char* payload_ = nullptr;  // owned while the payload arrives
  int32_t length_ = 0, payload_got_ = 0;
};

// Framed messages waiting to leave on a stream, written as the peer takes
// them, never waiting.
class ZOLinkWriter {
 public:
  void add(const char* data, int length);
  // Writes at most *budget bytes of what is waiting and lowers *budget by
  // what went out. False with *error on a write failure; a peer that takes
  // nothing now is no failure. Never raises SIGPIPE.
  bool write(int fd, size_t* budget, std::string* error);
  size_t unsent() const { return bytes_.size() - sent_; }
  // Whether the message now leaving still has part of its length to send.
  bool inLength() const;
  void clear();

 private:
  std::string bytes_;
  size_t sent_ = 0;
  std::deque<size_t> starts_;  // offsets in bytes_ of the messages not yet wholly sent
};

// Socket helpers; each returns false and leaves errno set on failure.
bool zoLinkSetBlocking(int fd, bool blocking);
// Closes fd if it is open and sets it to -1.
void zoLinkClose(int* fd);

// What both ends' connections share: the socket, the state and the error.
// Each end numbers its own states, with ready, error and closed as here.
class ZOLinkConnection {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kReady = 3, kError = 4, kClosed = 5;
  ZOLinkConnection() = default;
  ZOLinkConnection(const ZOLinkConnection&) = delete;
  ZOLinkConnection& operator=(const ZOLinkConnection&) = delete;
  virtual ~ZOLinkConnection();

  bool isReady() const { return state == kReady; }
  bool isError() const { return state == kError; }
  // Queues one message and writes what the peer takes now; the rest leaves
  // with later calls of flush. Any state but ready enters the error state.
  void sendMsg(const char* data, int length);
  // Queues one message without writing anything yet.
  void queueMsg(const char* data, int length);
  // Writes what is waiting, at most *budget bytes (lowered by what went
  // out). A peer that has taken nothing for stall_timeout while bytes wait
  // enters the error state, as does a write failure.
  void flush(size_t* budget);
  size_t unsent() const { return writer_.unsent(); }
  // True with a new[] buffer (the caller releases it with delete[]) when a
  // whole message has arrived; false when none has yet (a part is kept for
  // the next call), or on a failure, which enters the error state. Reads at
  // most recv_budget bytes, and lowers it by what it read. A message begun
  // and then left without a byte for stall_timeout is a failure.
  bool recvMsg(char** data, int* length);
  // The owner reads nothing this step: time without bytes is then not the
  // peer's stall.
  void holdReceive() { recv_progress_ = Clock::now(); }

  int state = 0;
  int fd = -1;  // the engine's listening or the tool's announcement socket, then the connection
  std::string error_msg;  // empty until an error
  size_t recv_budget = SIZE_MAX;
  Clock::duration stall_timeout = std::chrono::seconds(kZOLinkStallSeconds);

 protected:
  // Enters the error state with `text`, or with the system's text for errno.
  void fail(const char* text = nullptr);
  // Closes the socket and enters the closed state.
  void closeLink();

 private:
  ZOLinkReader reader_;
  ZOLinkWriter writer_;
  Clock::time_point recv_progress_{}, send_progress_{};
};
