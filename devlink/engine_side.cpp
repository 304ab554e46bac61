#include "devlink/engine_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devlink/link_socket.h"

const char* ZOClientConnection::stateStr() const {
  static const char* const names[] = {"initialized", "broadcasting", "listening", "ready", "error", "closed"};
  return state >= 0 && state <= ZO_CLIENT_CLOSED ? names[state] : "unknown";
}

void ZOClientConnection::connectStep() {
  switch (state) {
    case ZO_CLIENT_INITIALIZED:
      state = ZO_CLIENT_BROADCASTING;
      break;
    case ZO_CLIENT_BROADCASTING:
      broadcastStep();
      break;
    case ZO_CLIENT_LISTENING:
      listenStep();
      break;
    default:
      break;
  }
}

static sockaddr_in ipv4_address(in_addr_t host) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kZOLinkPort);
  a.sin_addr.s_addr = htonl(host);
  return a;
}

// Sends the announcement once; false with errno set on failure.
static bool announce() {
  int udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (udp < 0) return false;
  int on = 1;
  sockaddr_in to = ipv4_address(INADDR_BROADCAST);
  bool ok = setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
            sendto(udp, kZOAnnouncement, kZOAnnouncementLength, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                kZOAnnouncementLength;
  int saved = errno;
  close(udp);
  errno = saved;
  return ok;
}

// Listens first and only then announces: a tool that connects the moment
// the announcement reaches it finds the port open.
void ZOClientConnection::broadcastStep() {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail();
  int on = 1;
  sockaddr_in any = ipv4_address(INADDR_ANY);
  // Bound to every address, loopback among them.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(fd, 1) != 0) {
    fail();
    zoLinkClose(&fd);
    return;
  }
  // An announcement that cannot go out is no failure of the link: a tool
  // given the address still connects.
  announce_error = announce() ? "" : strerror(errno);
  state = ZO_CLIENT_LISTENING;
  accept_attempts = 0;
}

void ZOClientConnection::listenStep() {
  // The connection stays non-blocking: the frame loop never waits for it.
  int conn = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (conn < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
      fail();
      zoLinkClose(&fd);
      return;
    }
    if (++accept_attempts > kZOMaxAcceptAttempts) {
      if (announce_error.empty()) {
        zoLinkClose(&fd);
        state = ZO_CLIENT_CLOSED;
        return;
      }
      // The announcement could not go out (no route yet, say): keep
      // listening for a tool given the address, and try the announcement
      // again, so that a network that comes up later still finds the engine.
      announce_error = announce() ? "" : strerror(errno);
      accept_attempts = 0;
    }
    return;
  }
  zoLinkClose(&fd);
  fd = conn;
  state = ZO_CLIENT_READY;
}

void ZOClientConnection::closeClient() { closeLink(); }
