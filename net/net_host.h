// Networking between games over ENet: a host is one UDP socket and the
// connections (peers) it holds. Nothing runs in the background and nothing
// waits: packets move only inside Service() and Flush(), which a game calls
// once a frame.
//
//   host = zo.NetHost{address = "0.0.0.0", port = 22122, peers = 4}
//   for _, e in ipairs(host:Service()) do          -- every frame
//     if e.type == "receive" then e.peer:Send(e.data) end
//   end
//
// Addresses are numeric IPv4 addresses only: nothing resolves names, so
// nothing can hold a frame up waiting for a name server.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "object/object.h"

ZO_DECLARE_TYPE(ZONetHost);
ZO_DECLARE_TYPE(ZONetPeer);

// What one host accepts, against a hostile or broken peer as much as a
// mistaken script. A message (one Send, one "receive" event) holds at most
// kZONetMaxMessage bytes; a peer's messages still being reassembled or not
// yet handed to the game hold at most kZONetMaxWaitingData bytes, beyond
// which ENet drops what arrives. Peers and channels go up to ENet's own
// protocol limits.
constexpr size_t kZONetMaxMessage = 1024 * 1024;
constexpr size_t kZONetMaxWaitingData = 4 * 1024 * 1024;
// What the messages a game sends through one host may hold, in bytes, while
// they wait to go out or to be acknowledged: a peer that takes nothing, or a game that sends faster than
// the network carries, meets this instead of exhausting memory.
constexpr size_t kZONetMaxQueuedData = 64 * 1024 * 1024;
constexpr int kZONetMaxPeers = ENET_PROTOCOL_MAXIMUM_PEER_ID;
constexpr int kZONetMaxChannels = ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT;
// Events one Service() hands over at most; the rest wait for the next call.
constexpr int kZONetMaxEventsPerService = 1024;

class ZONetPeer;

// An ENet host with the engine's limits: the message and waiting-data caps,
// and no broadcasts. `address` null makes a client-only host. Null when the
// socket cannot be had (errno tells why, where the system set it).
ENetHost* zoNetCreateHost(const ENetAddress* address, int peers, int channels, int in_bandwidth,
                          int out_bandwidth);

// zo.NetHost{address, port, peers, channels, in_bandwidth, out_bandwidth}:
// the socket is bound when the object is constructed. With neither
// `address` nor `port` it is a client-only host (an ephemeral port, no
// incoming connections).
class ZONetHost : public ZOObject {
 public:
  ZONetHost() = default;
  ZONetHost(const ZONetHost&) = delete;
  ZONetHost& operator=(const ZONetHost&) = delete;
  // Ends every connection at once and closes the socket (see close()).
  ~ZONetHost() override;
  // Checks the settings and binds the socket; raises on a bad setting or
  // when the socket cannot be had (a busy port).
  void init(lua_State* L) override;

  // Tells every connected peer that the connection ends (one best-effort
  // datagram each), closes the socket and detaches every peer object. The
  // caller drops the host's references on them, if it can reach Lua.
  void close();

  ENetHost* enet = nullptr;  // null until bound and once closed
  // The settings, as given (the binding checks them in init).
  std::string address;
  bool listens = false;  // an address or a port was given
  int port = 0, peers = 32, channels = 1, in_bandwidth = 0, out_bandwidth = 0;
  // The peer objects of live connections, with the reference that the host's
  // environment holds on each: a peer is collected only together with its
  // host, and whichever goes first leaves the other no pointer to follow.
  std::unordered_map<ZONetPeer*, int> peer_refs;
  // References on peers whose connection ended, for the next method call
  // (which has the host's userdata at hand) to drop.
  std::vector<int> stale_refs;
  // Bytes of the messages sent through this host that ENet still holds.
  size_t queued_bytes = 0;
};

// One connection of a host, made by host:Connect or by an incoming
// connection. Once the connection ends the object stays, detached, as a
// record of where it went ("disconnected", its address and port).
class ZONetPeer : public ZOObject {
 public:
  ZONetPeer() = default;
  ZONetPeer(const ZONetPeer&) = delete;
  ZONetPeer& operator=(const ZONetPeer&) = delete;
  ~ZONetPeer() override;
  // Peers come only from their host; a script constructing one gets an error.
  void init(lua_State* L) override;

  // Takes the connection in ENet's slot `p` of `h`.
  void attach(ZONetHost* h, ENetPeer* p);
  // Forgets the connection (it ended, or its host closed); the host's
  // reference on this object goes to the host's stale references.
  void detach();

  ENetPeer* enet = nullptr;  // null once detached
  ZONetHost* host = nullptr;  // null once detached
  std::string address;        // dotted IPv4, kept after the connection ends
  int port = 0;
  int rtt = 0;  // milliseconds, as last measured
};
