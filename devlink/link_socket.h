// What both ends of the development link share: the port, the announcement,
// the limits, and the framing of messages on the TCP stream (a 4-byte signed
// little-endian length, then that many payload bytes).
#pragma once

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
// A message that has begun to arrive (or to leave) may stall this long
// between two pieces before the connection is given up.
constexpr int kZOLinkStallSeconds = 10;

// Error texts of the connections.
extern const char* const kZONotReady;
extern const char* const kZOConnectionReset;

// Result of a receive: a whole message, nothing waiting, or a failure.
enum ZOLinkRecv { ZO_LINK_MESSAGE, ZO_LINK_NOTHING, ZO_LINK_FAILED };

// Writes one framed message. On failure returns false with the reason in
// *error. Never raises SIGPIPE.
bool zoLinkSend(int fd, const char* data, int length, std::string* error);
// Reads one framed message if one has begun to arrive, without waiting
// otherwise. A message gives *data, a new[] buffer of exactly *length bytes
// that the caller releases with delete[] (null for an empty payload is never
// returned: an empty payload still gets a buffer).
ZOLinkRecv zoLinkRecv(int fd, char** data, int* length, std::string* error);

// Socket helpers; each returns false and leaves errno set on failure.
bool zoLinkSetBlocking(int fd, bool blocking);
// Send and receive timeouts of kZOLinkStallSeconds on a connected stream.
bool zoLinkSetStallTimeouts(int fd);
// Closes fd if it is open and sets it to -1.
void zoLinkClose(int* fd);

// What both ends' connections share: the socket, the state and the error.
// Each end numbers its own states, with ready, error and closed as here.
class ZOLinkConnection {
 public:
  static constexpr int kReady = 3, kError = 4, kClosed = 5;
  ZOLinkConnection() = default;
  ZOLinkConnection(const ZOLinkConnection&) = delete;
  ZOLinkConnection& operator=(const ZOLinkConnection&) = delete;
  virtual ~ZOLinkConnection();

  bool isReady() const { return state == kReady; }
  bool isError() const { return state == kError; }
  // Sends one message; a failure (or any state but ready) enters the error state.
  void sendMsg(const char* data, int length);
  // True with a new[] buffer (the caller releases it with delete[]) when a
  // message had begun to arrive; false when none had, or on a failure
  // (which enters the error state).
  bool recvMsg(char** data, int* length);

  int state = 0;
  int fd = -1;  // the engine's listening or the tool's announcement socket, then the connection
  std::string error_msg;  // empty until an error

 protected:
  // Enters the error state with `text`, or with the system's text for errno.
  void fail(const char* text = nullptr);
  // Closes the socket and enters the closed state.
  void closeLink();
};
