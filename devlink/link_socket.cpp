/*
 * Carries length-prefixed messages over a stream socket in whatever pieces the kernel accepts or
 * delivers, keeping partial progress between calls. The connection passes its socket to a reader
 * and a writer, each of which spends a byte budget, and turns their failures into its error state.
 * It also times progress: a peer is given up only when bytes were due, budget was left and nothing
 * moved for the stall timeout. Sending queues a framed copy first and flushes afterwards, so the
 * caller's buffer is free once the call returns.
 */
#include "devlink/link_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

const char* const kZONotReady = "Not ready";
const char* const kZOConnectionReset = "Connection reset by peer.";
const char* const kZOReceiveStalled = "Timed out in the middle of a message.";

bool zoLinkSetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0;
}

void zoLinkClose(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

void ZOLinkReader::clear() {
  delete[] payload_;
  payload_ = nullptr;
  prefix_got_ = 0;
  length_ = payload_got_ = 0;
}

// One read that never waits: the byte count, 0 at the end of the stream,
// or -1 with errno (EAGAIN when nothing has arrived).
static ssize_t read_some(int fd, void* bytes, size_t n) {
  ssize_t r;
  // The flag applies to this one call, so the descriptor's own blocking mode doesn't matter; a
  // read interrupted by a signal is simply tried again.
  do {
    r = recv(fd, bytes, n, MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return r;
}

ZOLinkRecv ZOLinkReader::read(int fd, size_t* budget, char** data, int* length, std::string* error) {
  while (*budget > 0) {
    bool in_length = prefix_got_ < 4;
    // Asks only for the rest of the current length or payload, so bytes of the next message stay
    // in the socket.
    size_t want = in_length ? 4 - prefix_got_ : static_cast<size_t>(length_ - payload_got_);
    want = std::min(want, *budget);
    ssize_t r = read_some(fd, in_length ? static_cast<void*>(prefix_ + prefix_got_)
                                        : static_cast<void*>(payload_ + payload_got_),
                          want);
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ZO_LINK_NOTHING;
      *error = strerror(errno);
      clear();
      return ZO_LINK_FAILED;
    }
    if (r == 0) {
      // A length begun and not finished is a cut length; anything else is
      // the peer going away, between messages or inside one.
      *error = prefix_got_ > 0 && prefix_got_ < 4 ? "Unable to read message length." : kZOConnectionReset;
      clear();
      return ZO_LINK_FAILED;
    }
    *budget -= static_cast<size_t>(r);
    if (in_length) {
      prefix_got_ += static_cast<int>(r);
      if (prefix_got_ < 4) continue;
      // The lowest byte comes first, whatever the host's byte order: 00 01 00 00 gives 256, and ff
      // ff ff ff gives -1, which the range check rejects.
      int32_t n = static_cast<int32_t>(static_cast<uint32_t>(prefix_[0]) | static_cast<uint32_t>(prefix_[1]) << 8 |
                                       static_cast<uint32_t>(prefix_[2]) << 16 |
                                       static_cast<uint32_t>(prefix_[3]) << 24);
      if (n < 0 || n > kZOMaxMessageLength) {
        *error = "Message length " + std::to_string(n) + " is out of range (0 to " +
                 std::to_string(kZOMaxMessageLength) + ").";
        clear();
        return ZO_LINK_FAILED;
      }
      payload_ = new (std::nothrow) char[n > 0 ? n : 1];
      if (!payload_) {
        *error = "Not enough memory for a message of " + std::to_string(n) + " bytes.";
        clear();
        return ZO_LINK_FAILED;
      }
      length_ = n;
      payload_got_ = 0;
    } else {
      payload_got_ += static_cast<int32_t>(r);
    }
    // This also runs right after the length, so an empty message is complete without another read;
    // asking for zero bytes would return 0 and look like the end of the stream.
    if (payload_got_ == length_) {
      *data = payload_;
      *length = length_;
      // The caller owns the buffer now; the pointer must be null before the reset, which would
      // otherwise free it.
      payload_ = nullptr;
      clear();
      return ZO_LINK_MESSAGE;
    }
  }
  // Reached when the budget runs out; the partial length or payload stays in the fields and the
  // next call goes on from there.
  return ZO_LINK_NOTHING;
}

void ZOLinkWriter::add(const char* data, int length) {
  uint32_t n = static_cast<uint32_t>(length);
  char prefix[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 24)};
  starts_.push_back(bytes_.size());
  bytes_.append(prefix, 4);
  bytes_.append(data, static_cast<size_t>(length));
}

bool ZOLinkWriter::inLength() const {
  // Finds the first message whose length isn't fully sent. With messages starting at 0 and 14, 2
  // bytes sent is inside the first length, while 5 is in the first payload and gives false.
  for (size_t start : starts_)
    if (sent_ < start + 4) return sent_ >= start;
  return false;
}

void ZOLinkWriter::clear() {
  bytes_.clear();
  sent_ = 0;
  starts_.clear();
}

bool ZOLinkWriter::write(int fd, size_t* budget, std::string* error) {
  while (unsent() > 0 && *budget > 0) {
    ssize_t r = send(fd, bytes_.data() + sent_, std::min(unsent(), *budget), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      *error = strerror(errno);
      return false;
    }
    sent_ += static_cast<size_t>(r);
    *budget -= static_cast<size_t>(r);
  }
  // Forget the messages that went out, and their bytes once all are gone
  // or once they are a large part of the buffer.
  while (!starts_.empty() && (starts_.size() == 1 ? sent_ >= bytes_.size() : sent_ >= starts_[1]))
    starts_.pop_front();
  if (sent_ == bytes_.size()) {
    clear();
  } else if (!starts_.empty() && starts_.front() >= (1u << 20)) {
    // Erasing shifts all the bytes that remain, so it waits until at least 1 MiB lies before the
    // current message. Every offset moves by the same amount: a start of 1048600 with 1048610 sent
    // becomes 0 and 10.
    size_t cut = starts_.front();  // everything before the message now leaving
    bytes_.erase(0, cut);
    sent_ -= cut;
    for (size_t& start : starts_) start -= cut;
  }
  return true;
}

ZOLinkConnection::~ZOLinkConnection() { zoLinkClose(&fd); }

void ZOLinkConnection::fail(const char* text) {
  // Without a text this reads errno, so no other call that may change it can come between the
  // failure and this one.
  error_msg = text ? text : strerror(errno);
  state = kError;
}

void ZOLinkConnection::closeLink() {
  zoLinkClose(&fd);
  reader_.clear();
  writer_.clear();
  state = kClosed;
}

void ZOLinkConnection::queueMsg(const char* data, int length) {
  if (!isReady()) return fail(kZONotReady);
  // The stall clock restarts only when nothing was waiting; otherwise a steady flow of new
  // messages would hide a peer that has stopped reading.
  if (writer_.unsent() == 0) send_progress_ = Clock::now();
  writer_.add(data, length);
}

void ZOLinkConnection::sendMsg(const char* data, int length) {
  queueMsg(data, length);
  size_t unlimited = SIZE_MAX;
  flush(&unlimited);
}

void ZOLinkConnection::flush(size_t* budget) {
  if (!isReady() || writer_.unsent() == 0) return;
  size_t before = writer_.unsent();
  bool in_length = writer_.inLength();
  std::string error;
  if (!writer_.write(fd, budget, &error)) return fail(error.c_str());
  Clock::time_point now = Clock::now();
  // Any byte taken counts as progress. With the budget used up, the limit may be ours and not the
  // peer's, so no stall is declared.
  if (writer_.unsent() < before) {
    send_progress_ = now;
  } else if (*budget > 0 && now - send_progress_ >= stall_timeout) {
    // The peer took nothing for all that time: it does not read.
    fail(in_length ? "Unable to send length." : "Unable to send entire message.");
  }
}

bool ZOLinkConnection::recvMsg(char** data, int* length) {
  if (!isReady()) {
    fail(kZONotReady);
    return false;
  }
  size_t before = recv_budget;
  bool was_in_message = reader_.inMessage();
  std::string error;
  ZOLinkRecv r = reader_.read(fd, &recv_budget, data, length, &error);
  if (r == ZO_LINK_FAILED) {
    fail(error.c_str());
    return false;
  }
  Clock::time_point now = Clock::now();
  // Silence between messages isn't a stall, so the clock is also renewed when the call began with
  // no message under way. With the default timeout, a message half received at second 0 fails at
  // the first call from second 10 on that finds nothing more.
  if (recv_budget < before || !was_in_message) {
    recv_progress_ = now;
  } else if (recv_budget > 0 && now - recv_progress_ >= stall_timeout) {
    reader_.clear();
    fail(kZOReceiveStalled);
    return false;
  }
  return r == ZO_LINK_MESSAGE;
}
