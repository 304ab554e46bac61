/*
 * Drives the tool's connection as a state machine, where each call of connectStep does the work of
 * the current state and leaves the next state for a later call. One descriptor, fd, serves first
 * as the datagram socket that hears announcements and then as the stream socket to the engine, so
 * the first is closed before the second is opened. A direct connection skips the datagram socket
 * and moves between waiting and connecting until an engine answers. Both ways end in the ready
 * state with a blocking socket.
 */
#include "devlink/tool_side.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devlink/link_socket.h"

// The names stand in the order of ZOServerState, whose values index them; a new state needs its
// name at the same place and the bound moved if it comes last.
const char* ZOServerConnection::stateStr() const {
  static const char* const names[] = {"Initialized", "Waiting for broadcast", "Connecting to client",
                                      "Ready",       "Error",                 "Closed"};
  return state >= 0 && state <= ZO_SERVER_CLOSED ? names[state] : "unknown";
}

void ZOServerConnection::connectStep() {
  switch (state) {
    case ZO_SERVER_INITIALIZED: {
      // No socket is opened here for a direct connection, since directStep makes a new one for
      // each attempt.
      if (direct) {
        state = ZO_SERVER_WAITING_FOR_BROADCAST;
        break;
      }
      fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return fail();
      int on = 1;
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(kZOLinkPort);
      any.sin_addr.s_addr = htonl(INADDR_ANY);
      if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
          bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        // The failure is recorded before the socket is closed, because closing may change errno.
        fail();
        zoLinkClose(&fd);
        return;
      }
      state = ZO_SERVER_WAITING_FOR_BROADCAST;
      break;
    }
    case ZO_SERVER_WAITING_FOR_BROADCAST:
      if (direct)
        directStep();
      else
        waitStep();
      break;
    case ZO_SERVER_CONNECTING_TO_CLIENT:
      connectingStep();
      break;
    default:
      break;
  }
}

void ZOServerConnection::waitStep() {
  char datagram[kZOMaxDatagram];
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  ssize_t n = recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                       &from_length);
  if (n < 0) {
    // These errors mean only that nothing has arrived yet or a signal came in between; the state
    // stays and the next step looks again.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail();
    return;
  }
  // A datagram that fills the buffer may have been longer; either way it is
  // no announcement. Otherwise it is read as text up to its first zero byte.
  if (n >= kZOMaxDatagram || from.sin_family != AF_INET) return;
  // The length must match exactly, so a longer text that merely begins with the announcement is
  // ignored, while one followed by a zero byte is accepted.
  if (strnlen(datagram, n) != static_cast<size_t>(kZOAnnouncementLength) ||
      memcmp(datagram, kZOAnnouncement, kZOAnnouncementLength) != 0)
    return;

  zoLinkClose(&fd);
  client_addr = from;
  // Only the address is taken from the sender; the port it sent from is replaced by the link's
  // own.
  client_addr.sin_port = htons(kZOLinkPort);
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail();
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&client_addr), sizeof client_addr) != 0)
    return fail();
  state = ZO_SERVER_CONNECTING_TO_CLIENT;
}

void ZOServerConnection::directStep() {
  const Clock::time_point now = Clock::now();
  if (now < next_attempt_) return;
  // Set before the attempt, so that failed ones count too: after a try at 0 ms, steps before 50 ms
  // return at once.
  next_attempt_ = now + kDirectRetry;
  fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail();
  if (connect(fd, reinterpret_cast<sockaddr*>(&client_addr), sizeof client_addr) != 0 && errno != EINPROGRESS)
    return retryLater();
  state = ZO_SERVER_CONNECTING_TO_CLIENT;
}

void ZOServerConnection::retryLater() {
  zoLinkClose(&fd);
  state = ZO_SERVER_WAITING_FOR_BROADCAST;
}

void ZOServerConnection::connectingStep() {
  // ppoll, unlike select, takes descriptors of any number.
  pollfd p{fd, POLLOUT, 0};
  timespec wait{1, 1000};
  int r = ppoll(&p, 1, &wait, nullptr);
  if (r < 0) {
    if (errno != EINTR) fail();
    return;
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  // For a direct connection this must come before the POLLERR test below: a refused connect also
  // raises POLLERR, which would end in an error instead of another try.
  if (r > 0 && direct && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0))
    return retryLater();
  if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return fail(kZOConnectionReset);
  if (r == 0 && direct) return retryLater();
  // The connection from here on is the same whichever way it was found.
  if (r > 0 && direct && !zoLinkSetBlocking(fd, true)) return fail();
  // On a timeout a connection found by announcement stays in this state and polls again at the
  // next step.
  if (r > 0) state = ZO_SERVER_READY;
}

void ZOServerConnection::closeServer() { closeLink(); }
