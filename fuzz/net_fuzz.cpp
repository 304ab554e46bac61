// Datagrams from a peer, as zo.NetHost takes them: the engine parses no
// bytes of its own from the network (a message reaches the game as the
// string it was), but ENet parses its protocol from every datagram, and a
// host made with the engine's limits must survive whatever arrives.
//
// The input is a run of datagrams, each a 2-byte little-endian length and
// that many bytes. They are sent from the socket of a client that holds a
// real connection to the server (so that they reach that connection, not
// only the unconnected path), the server is serviced, and every message it
// hands over must be within the engine's limit.
//
// Runs in a network namespace of its own (it needs root): the harness never
// sends a datagram on the machine's interfaces.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/net_host.h"

namespace {

ENetHost* server = nullptr;
ENetHost* client = nullptr;
ENetAddress server_address{};

void bring_loopback_up() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) abort();
  request.ifr_flags |= IFF_UP;
  if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) abort();
  close(fd);
}

// Takes every event of `host` that is ready, checking what it received.
void drain(ENetHost* host) {
  ENetEvent e;
  for (int i = 0; i < 64 && enet_host_service(host, &e, 0) > 0; ++i) {
    if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      if (e.packet->dataLength > kZONetMaxMessage) abort();
      enet_packet_destroy(e.packet);
    }
  }
}

// Makes sure the client holds a connection to the server, connecting anew
// when the last input ended it.
void connect_client() {
  ENetPeer* peer = client->peerCount ? &client->peers[0] : nullptr;
  if (peer && peer->state == ENET_PEER_STATE_CONNECTED) return;
  if (peer && peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(peer);
  for (size_t i = 0; i < server->peerCount; ++i) enet_peer_reset(&server->peers[i]);
  enet_host_connect(client, &server_address, 2, 0);
  for (int turn = 0; turn < 1000 && client->peers[0].state != ENET_PEER_STATE_CONNECTED; ++turn) {
    drain(client);
    drain(server);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (unshare(CLONE_NEWNET) != 0) {
    fprintf(stderr, "net_fuzz needs a network namespace of its own (run it as root)\n");
    exit(77);
  }
  bring_loopback_up();
  enet_address_set_host_ip(&server_address, "127.0.0.1");
  server_address.port = 0;
  server = zoNetCreateHost(&server_address, 4, 2, 0, 0);
  client = zoNetCreateHost(nullptr, 1, 2, 0, 0);
  if (!server || !client) abort();
  server_address.port = server->address.port;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  connect_client();
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = data[at] | data[at + 1] << 8;
    at += 2;
    if (length > size - at) length = size - at;
    ENetBuffer buffer;
    buffer.data = const_cast<unsigned char*>(data + at);
    buffer.dataLength = length;
    enet_socket_send(client->socket, &server_address, &buffer, 1);
    at += length;
  }
  drain(server);
  drain(server);
  if (server->connectedPeers > server->peerCount) abort();
  return 0;
}
