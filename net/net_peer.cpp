#include <arpa/inet.h>

#include <cstring>

#include "net/net_host.h"
#include "object/arguments.h"
#include "object/binding.h"

ZO_TYPE(ZONetPeer, "zo.NetPeer", "zo.Object");

namespace {

// ENet's connection states by number, as scripts read them in `peer.state`.
const char* const kStates[] = {
    "disconnected",         "connecting",    "acknowledging_connect",    "connection_pending",
    "connection_succeeded", "connected",     "disconnect_later",         "disconnecting",
    "acknowledging_disconnect", "zombie",
};
static_assert(sizeof kStates / sizeof kStates[0] == ENET_PEER_STATE_ZOMBIE + 1, "one name per ENet peer state");

struct Mode {
  const char* name;
  enet_uint32 flags;
};
const Mode kModes[] = {
    {"reliable", ENET_PACKET_FLAG_RELIABLE},
    {"unreliable", 0},
    {"unsequenced", ENET_PACKET_FLAG_UNSEQUENCED},
};

// ENet releases a sent message once it has gone out (and, if reliable, been
// acknowledged), or when its connection or host ends, always before the host
// object goes.
void release_queued(ENetPacket* packet) {
  static_cast<ZONetHost*>(packet->userData)->queued_bytes -= packet->dataLength;
}

}  // namespace

ZONetPeer::~ZONetPeer() {
  // A peer with a live connection is held by its host, so it is collected
  // only together with it; whichever goes first leaves the other no pointer
  // to follow.
  detach();
}

void ZONetPeer::init(lua_State* L) {
  luaL_error(L, "Don't create a peer directly. Use host:Connect, or take it from host:Service's events.");
}

void ZONetPeer::attach(ZONetHost* h, ENetPeer* p) {
  host = h;
  enet = p;
  p->data = this;
  char text[INET_ADDRSTRLEN] = "";
  in_addr a;
  a.s_addr = p->address.host;
  inet_ntop(AF_INET, &a, text, sizeof text);
  address = text;
  port = p->address.port;
}

void ZONetPeer::detach() {
  if (enet) {
    rtt = static_cast<int>(enet->roundTripTime);
    enet->data = nullptr;
  }
  if (host) {
    auto it = host->peer_refs.find(this);
    if (it != host->peer_refs.end()) {
      host->stale_refs.push_back(it->second);
      host->peer_refs.erase(it);
    }
  }
  enet = nullptr;
  host = nullptr;
}

// --- Script fields and methods ------------------------------------------------

static ZONetPeer* self(ZOObject* o) { return static_cast<ZONetPeer*>(o); }

static const char* get_address(ZOObject* o) { return self(o)->address.c_str(); }
static int get_port(ZOObject* o) { return self(o)->port; }
static int get_rtt(ZOObject* o) {
  return self(o)->enet ? static_cast<int>(self(o)->enet->roundTripTime) : self(o)->rtt;
}
static const char* get_state(ZOObject* o) { return kStates[self(o)->enet ? self(o)->enet->state : 0]; }

// The peer at stack index 1 after checking `n` arguments.
static ZONetPeer* peer_arg(lua_State* L, int n) {
  zoLuaCheckNArgs(L, n);
  return zo_expect_ZONetPeer(L, 1);
}

// peer:Send(data [, channel [, mode]]) -> true, or false and why when the
// peer is not connected (it may have left in the frame the game answers
// it): that is no script error. Misuse is.
static int zo_NetPeer_Send(lua_State* L) {
  ZONetPeer* peer = peer_arg(L, 2);
  size_t length;
  const char* data = luaL_checklstring(L, 2, &length);
  const lua_Number channel = luaL_optnumber(L, 3, 0);
  const char* mode_name = luaL_optstring(L, 4, "reliable");
  const Mode* mode = nullptr;
  for (const Mode& m : kModes)
    if (strcmp(m.name, mode_name) == 0) mode = &m;
  if (!mode) zoArgError(L, 4, "mode must be \"reliable\", \"unreliable\" or \"unsequenced\", not '%s'", mode_name);
  if (length > kZONetMaxMessage)
    zoArgError(L, 2, "a message of %zu bytes is over the limit of %zu bytes", length, kZONetMaxMessage);
  if (!(channel >= 0 && channel < kZONetMaxChannels) || channel != static_cast<int>(channel))
    zoArgError(L, 3, "channel must be a whole number from 0 to %d", kZONetMaxChannels - 1);
  ENetPeer* p = peer->enet;
  if (!p || p->state != ENET_PEER_STATE_CONNECTED) {
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "peer is not connected");
    return 2;
  }
  if (channel >= p->channelCount)
    zoArgError(L, 3, "channel %d is beyond the connection's %d channels (they count from 0)",
               static_cast<int>(channel), static_cast<int>(p->channelCount));
  if (peer->host->queued_bytes + length > kZONetMaxQueuedData) {
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "too much is waiting to be sent");
    return 2;
  }
  ENetPacket* packet = enet_packet_create(data, length, mode->flags);
  if (!packet) luaL_error(L, "not enough memory");
  packet->userData = peer->host;
  packet->freeCallback = release_queued;
  peer->host->queued_bytes += length;
  if (enet_peer_send(p, static_cast<enet_uint8>(channel), packet) < 0) {
    enet_packet_destroy(packet);
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "the message could not be queued");
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// Asks the peer to end the connection once what is queued has gone; the
// host's Service then gives a "disconnect" event for it.
static int zo_NetPeer_Disconnect(lua_State* L) {
  ZONetPeer* peer = peer_arg(L, 1);
  if (peer->enet) enet_peer_disconnect_later(peer->enet, 0);
  return 0;
}

// Ends the connection at once, telling the peer with one best-effort
// datagram; no event follows.
static int zo_NetPeer_DisconnectNow(lua_State* L) {
  ZONetPeer* peer = peer_arg(L, 1);
  if (!peer->enet) return 0;
  enet_peer_disconnect_now(peer->enet, 0);
  peer->detach();
  return 0;
}

// peer:SetTimeout(minimum, maximum): milliseconds without acknowledgement
// after which the connection counts as lost (ENet's defaults: 5000, 30000).
static int zo_NetPeer_SetTimeout(lua_State* L) {
  ZONetPeer* peer = peer_arg(L, 3);
  const lua_Number least = luaL_checknumber(L, 2), most = luaL_checknumber(L, 3);
  if (!(least >= 1 && least <= 3600000)) zoArgError(L, 2, "minimum must be from 1 to 3600000 milliseconds");
  if (!(most >= least && most <= 3600000)) zoArgError(L, 3, "maximum must be from the minimum to 3600000 milliseconds");
  if (peer->enet) enet_peer_timeout(peer->enet, 0, static_cast<enet_uint32>(least), static_cast<enet_uint32>(most));
  return 0;
}

ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZONetPeer, address, string, get_address, nullptr);
ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZONetPeer, port, int, get_port, nullptr);
ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZONetPeer, rtt, int, get_rtt, nullptr);
ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZONetPeer, state, string, get_state, nullptr);
ZO_METHOD(ZONetPeer, Send, zo_NetPeer_Send);
ZO_METHOD(ZONetPeer, Disconnect, zo_NetPeer_Disconnect);
ZO_METHOD(ZONetPeer, DisconnectNow, zo_NetPeer_DisconnectNow);
ZO_METHOD(ZONetPeer, SetTimeout, zo_NetPeer_SetTimeout);
