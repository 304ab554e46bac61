#include "devlink/link_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

const char* const kZONotReady = "Not ready";
const char* const kZOConnectionReset = "Connection reset by peer.";

bool zoLinkSetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0;
}

bool zoLinkSetStallTimeouts(int fd) {
  timeval tv{kZOLinkStallSeconds, 0};
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

void zoLinkClose(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Writes all n bytes; false with *error set when that cannot be done.
static bool send_all(int fd, const char* bytes, size_t n, const char* incomplete, std::string* error) {
  size_t sent = 0;
  while (sent < n) {
    ssize_t r = send(fd, bytes + sent, n - sent, MSG_NOSIGNAL);
    if (r > 0) {
      sent += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && sent == 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = strerror(errno);
      return false;
    } else {
      // A stalled peer (timeout) or a write cut short.
      *error = incomplete;
      return false;
    }
  }
  return true;
}

bool zoLinkSend(int fd, const char* data, int length, std::string* error) {
  uint32_t n = static_cast<uint32_t>(length);
  unsigned char prefix[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  if (!send_all(fd, reinterpret_cast<char*>(prefix), 4, "Unable to send length.", error)) return false;
  return send_all(fd, data, static_cast<size_t>(length), "Unable to send entire message.", error);
}

// Reads exactly n bytes. Returns the number read before the stream ended
// (less than n), or -1 on a read error with *error set.
static ssize_t read_all(int fd, char* bytes, size_t n, std::string* error) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, bytes + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      *error = "Timed out in the middle of a message.";
      return -1;
    } else {
      *error = strerror(errno);
      return -1;
    }
  }
  return static_cast<ssize_t>(got);
}

ZOLinkRecv zoLinkRecv(int fd, char** data, int* length, std::string* error) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, 0);
  if (ready < 0) {
    if (errno == EINTR) return ZO_LINK_NOTHING;
    *error = strerror(errno);
    return ZO_LINK_FAILED;
  }
  if (ready == 0) return ZO_LINK_NOTHING;

  unsigned char prefix[4];
  ssize_t got = read_all(fd, reinterpret_cast<char*>(prefix), 4, error);
  if (got < 0) return ZO_LINK_FAILED;
  if (got == 0) {
    *error = kZOConnectionReset;
    return ZO_LINK_FAILED;
  }
  if (got < 4) {
    *error = "Unable to read message length.";
    return ZO_LINK_FAILED;
  }
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                                   static_cast<uint32_t>(prefix[2]) << 16 | static_cast<uint32_t>(prefix[3]) << 24);
  if (n < 0 || n > kZOMaxMessageLength) {
    *error = "Message length " + std::to_string(n) + " is out of range (0 to " +
             std::to_string(kZOMaxMessageLength) + ").";
    return ZO_LINK_FAILED;
  }
  char* buffer = new (std::nothrow) char[n > 0 ? n : 1];
  if (!buffer) {
    *error = "Not enough memory for a message of " + std::to_string(n) + " bytes.";
    return ZO_LINK_FAILED;
  }
  got = read_all(fd, buffer, static_cast<size_t>(n), error);
  if (got < n) {
    if (got >= 0) *error = kZOConnectionReset;
    delete[] buffer;
    return ZO_LINK_FAILED;
  }
  *data = buffer;
  *length = n;
  return ZO_LINK_MESSAGE;
}

ZOLinkConnection::~ZOLinkConnection() { zoLinkClose(&fd); }

void ZOLinkConnection::fail(const char* text) {
  error_msg = text ? text : strerror(errno);
  state = kError;
}

void ZOLinkConnection::closeLink() {
  zoLinkClose(&fd);
  state = kClosed;
}

void ZOLinkConnection::sendMsg(const char* data, int length) {
  if (!isReady()) return fail(kZONotReady);
  std::string error;
  if (!zoLinkSend(fd, data, length, &error)) fail(error.c_str());
}

bool ZOLinkConnection::recvMsg(char** data, int* length) {
  if (!isReady()) {
    fail(kZONotReady);
    return false;
  }
  std::string error;
  ZOLinkRecv r = zoLinkRecv(fd, data, length, &error);
  if (r == ZO_LINK_FAILED) fail(error.c_str());
  return r == ZO_LINK_MESSAGE;
}
