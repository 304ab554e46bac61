#include "net/net_host.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "object/arguments.h"
#include "object/binding.h"

ZO_TYPE(ZONetHost, "zo.NetHost", "zo.Object");

namespace {

// The settings in the order of positional constructor arguments, each with
// the values it may take.
struct Setting {
  const char* key;
  int least, most;
};
const Setting kSettings[] = {
    {"address", 0, 0},  // a string, checked apart
    {"port", 0, 65535},
    {"peers", 1, kZONetMaxPeers},
    {"channels", 1, kZONetMaxChannels},
    {"in_bandwidth", 0, 2147483647},
    {"out_bandwidth", 0, 2147483647},
};

// Pushes the setting `i` as the constructor got it (from its table, or the
// positional argument) or nil.
void push_setting(lua_State* L, int nargs, int i) {
  if (nargs >= 1 && lua_istable(L, 1))
    lua_getfield(L, 1, kSettings[i].key);
  else if (i + 1 <= nargs)
    lua_pushvalue(L, i + 1);
  else
    lua_pushnil(L);
}

// A numeric IPv4 address, in network order.
bool parse_address(const char* text, enet_uint32* host) {
  in_addr a;
  if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
  *host = a.s_addr;
  return true;
}

}  // namespace

ENetHost* zoNetCreateHost(const ENetAddress* address, int peers, int channels, int in_bandwidth,
                          int out_bandwidth) {
  static bool enet_ready = false;
  if (!enet_ready) {
    if (enet_initialize() != 0) return nullptr;
    enet_ready = true;
  }
  errno = 0;
  ENetHost* host = enet_host_create(address, peers, channels, in_bandwidth, out_bandwidth);
  if (!host) return nullptr;
  // ENet turns broadcasts on for every socket; a game's host talks to the
  // peers it names, never to a whole network.
  enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 0);
  host->maximumPacketSize = kZONetMaxMessage;
  host->maximumWaitingData = kZONetMaxWaitingData;
  return host;
}

ZONetHost::~ZONetHost() { close(); }

void ZONetHost::init(lua_State* L) {
  // The fields took what they could hold; the numbers are checked again as
  // the script wrote them, so that a million peers or a fractional port is
  // refused rather than wrapped or truncated.
  const int nargs = lua_gettop(L) - 1;
  for (int i = 1; i < static_cast<int>(sizeof kSettings / sizeof kSettings[0]); ++i) {
    push_setting(L, nargs, i);
    if (!lua_isnil(L, -1)) {
      const Setting& s = kSettings[i];
      if (lua_type(L, -1) != LUA_TNUMBER)
        luaL_error(L, "zo.NetHost: '%s' must be a number, not %s", s.key, luaL_typename(L, -1));
      const double v = lua_tonumber(L, -1);
      if (!(v >= s.least && v <= s.most) || v != static_cast<double>(static_cast<long long>(v)))
        luaL_error(L, "zo.NetHost: '%s' must be a whole number from %d to %d, not %s", s.key, s.least, s.most,
                   lua_tostring(L, -1));
    }
    lua_pop(L, 1);
  }
  push_setting(L, nargs, 0);
  const bool has_address = !lua_isnil(L, -1);
  if (has_address && lua_type(L, -1) != LUA_TSTRING)
    luaL_error(L, "zo.NetHost: 'address' must be a string, not %s", luaL_typename(L, -1));
  lua_pop(L, 1);

  ENetAddress bound{ENET_HOST_ANY, static_cast<enet_uint16>(port)};
  if (has_address && !parse_address(address.c_str(), &bound.host))
    luaL_error(L, "zo.NetHost: bad address '%s' (a numeric IPv4 address such as \"0.0.0.0\" or \"127.0.0.1\")",
               address.c_str());
  if (!has_address) address = listens ? "0.0.0.0" : "";
  listens = listens || has_address;

  enet = zoNetCreateHost(listens ? &bound : nullptr, peers, channels, in_bandwidth, out_bandwidth);
  if (!enet) {
    const int saved = errno;
    if (listens)
      luaL_error(L, "zo.NetHost: cannot listen on %s port %d: %s", address.c_str(), port,
                 saved ? strerror(saved) : "no socket");
    luaL_error(L, "zo.NetHost: cannot create a host: %s", saved ? strerror(saved) : "no socket");
  }
  if (listens) port = enet->address.port;  // the port the system chose for port 0
}

void ZONetHost::close() {
  for (auto& [peer, ref] : peer_refs) {
    if (zoIsDestroyed(peer)) continue;
    peer->enet = nullptr;
    peer->host = nullptr;
  }
  peer_refs.clear();
  stale_refs.clear();
  if (!enet) return;
  for (size_t i = 0; i < enet->peerCount; ++i) {
    ENetPeer* p = &enet->peers[i];
    p->data = nullptr;
    if (p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECT_LATER)
      enet_peer_disconnect_now(p, 0);
  }
  enet_host_destroy(enet);
  enet = nullptr;
}

// --- Script fields and methods ------------------------------------------------

static ZONetHost* self(ZOObject* o) { return static_cast<ZONetHost*>(o); }

// The settings are read when the host is bound; a running host keeps them.
static bool settable(ZOObject* o, const char* field) {
  if (!self(o)->enet) return true;
  zoFieldError("Cannot change '%s' of a running host", field);
  return false;
}

static const char* get_address(ZOObject* o) { return self(o)->address.c_str(); }
static void set_address(ZOObject* o, const char* text) {
  if (settable(o, "address") && text) self(o)->address = text;
}
static int get_port(ZOObject* o) { return self(o)->port; }
static void set_port(ZOObject* o, int v) {
  if (!settable(o, "port")) return;
  self(o)->port = v;
  self(o)->listens = true;
}
#define ZO_NET_SETTING(name)                                       \
  static int get_##name(ZOObject* o) { return self(o)->name; }   \
  static void set_##name(ZOObject* o, int v) {                     \
    if (settable(o, #name)) self(o)->name = v;                     \
  }
ZO_NET_SETTING(peers)
ZO_NET_SETTING(channels)
ZO_NET_SETTING(in_bandwidth)
ZO_NET_SETTING(out_bandwidth)
#undef ZO_NET_SETTING

// Drops the references on peers whose connection ended; the host is at
// stack index 1.
static void drop_stale_refs(lua_State* L, ZONetHost* h) {
  for (int ref : h->stale_refs) zoLuaDelRef(L, 1, ref);
  h->stale_refs.clear();
}

// The host at stack index 1 of a host method, after checking `n` arguments;
// raises for a destroyed host.
static ZONetHost* live_host(lua_State* L, int n) {
  zoLuaCheckNArgs(L, n);
  ZONetHost* h = zo_expect_ZONetHost(L, 1);
  if (!h->enet) luaL_error(L, "The host is destroyed");
  drop_stale_refs(L, h);
  return h;
}

// The peer object of ENet's slot `p`, pushed; a connection that has none yet
// (an incoming one) gets a new one. The host is at stack index 1.
static ZONetPeer* push_peer(lua_State* L, ZONetHost* h, ENetPeer* p) {
  if (auto* known = static_cast<ZONetPeer*>(p->data)) {
    zoLuaGetRef(L, 1, h->peer_refs.at(known));
    return known;
  }
  ZONetPeer* peer = zoLuaNew<ZONetPeer>(L, &ZONetPeer_type_def);
  // Listed before anything can fail, so that the host always finds it.
  h->peer_refs[peer] = LUA_NOREF;
  peer->attach(h, p);
  h->peer_refs[peer] = zoLuaAddRef(L, 1, -1);
  return peer;
}

static int zo_NetHost_Connect(lua_State* L) {
  ZONetHost* h = live_host(L, 3);
  const char* text = luaL_checkstring(L, 2);
  enet_uint32 ip;
  if (!parse_address(text, &ip) || ip == ENET_HOST_ANY || ip == ENET_HOST_BROADCAST)
    zoArgError(L, 2, "bad address '%s' (a numeric IPv4 address of one machine, such as \"127.0.0.1\")", text);
  const lua_Number port = luaL_checknumber(L, 3);
  if (!(port >= 1 && port <= 65535) || port != static_cast<int>(port))
    zoArgError(L, 3, "port must be a whole number from 1 to 65535");
  const lua_Number channels = luaL_optnumber(L, 4, h->channels);
  if (!(channels >= 1 && channels <= kZONetMaxChannels) || channels != static_cast<int>(channels))
    zoArgError(L, 4, "channels must be a whole number from 1 to %d", kZONetMaxChannels);
  ENetAddress to{ip, static_cast<enet_uint16>(port)};
  ENetPeer* p = enet_host_connect(h->enet, &to, static_cast<size_t>(channels), 0);
  if (!p) luaL_error(L, "Cannot connect: all %d peers of the host are in use", h->peers);
  push_peer(L, h, p);
  return 1;
}

static const char* const kEventTypes[] = {"none", "connect", "disconnect", "receive"};

// Sets the fields of the event table on top of the stack from `e`.
static void fill_event(lua_State* L, ZONetHost* h, const ENetEvent& e) {
  lua_pushstring(L, kEventTypes[e.type]);
  lua_setfield(L, -2, "type");
  ZONetPeer* peer = push_peer(L, h, e.peer);
  lua_setfield(L, -2, "peer");
  if (e.type == ENET_EVENT_TYPE_RECEIVE) {
    lua_pushlstring(L, reinterpret_cast<const char*>(e.packet->data), e.packet->dataLength);
    lua_setfield(L, -2, "data");
    lua_pushinteger(L, e.channelID);
    lua_setfield(L, -2, "channel");
  }
  // The slot may serve a new connection from now on: it gets a new object.
  if (e.type == ENET_EVENT_TYPE_DISCONNECT) peer->detach();
}

static int zo_NetHost_Service(lua_State* L) {
  ZONetHost* h = live_host(L, 1);
  lua_newtable(L);
  ENetEvent e;
  // One exchange with the socket (ENet reads a bounded number of datagrams
  // in it), then whatever it made ready. A failure to send or receive (no
  // route to a peer, say) is not the game's error: the connections it
  // concerns time out and end with "disconnect" events.
  int got = enet_host_service(h->enet, &e, 0);
  for (int n = 1; got > 0; ++n) {
    // The packet is released even if building the event raises.
    std::unique_ptr<ENetPacket, void (*)(ENetPacket*)> packet(e.packet, enet_packet_destroy);
    lua_newtable(L);
    fill_event(L, h, e);
    lua_rawseti(L, -2, n);
    if (n == kZONetMaxEventsPerService) break;
    got = enet_host_check_events(h->enet, &e);
  }
  return 1;
}

static int zo_NetHost_Flush(lua_State* L) {
  enet_host_flush(live_host(L, 1)->enet);
  return 0;
}

static int zo_NetHost_Destroy(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  ZONetHost* h = zo_expect_ZONetHost(L, 1);
  for (auto& [peer, ref] : h->peer_refs) zoLuaDelRef(L, 1, ref);
  drop_stale_refs(L, h);
  h->close();
  return 0;
}

// Positional constructor arguments, in this order.
ZO_ACCESSOR_FIELD(ZONetHost, address, string, get_address, set_address);
ZO_ACCESSOR_FIELD(ZONetHost, port, int, get_port, set_port);
ZO_ACCESSOR_FIELD(ZONetHost, peers, int, get_peers, set_peers);
ZO_ACCESSOR_FIELD(ZONetHost, channels, int, get_channels, set_channels);
ZO_ACCESSOR_FIELD(ZONetHost, in_bandwidth, int, get_in_bandwidth, set_in_bandwidth);
ZO_ACCESSOR_FIELD(ZONetHost, out_bandwidth, int, get_out_bandwidth, set_out_bandwidth);
ZO_METHOD(ZONetHost, Connect, zo_NetHost_Connect);
ZO_METHOD(ZONetHost, Service, zo_NetHost_Service);
ZO_METHOD(ZONetHost, Flush, zo_NetHost_Flush);
ZO_METHOD(ZONetHost, Destroy, zo_NetHost_Destroy);
