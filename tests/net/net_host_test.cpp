// zo.NetHost and zo.NetPeer through the real binding, two hosts in one
// script state. Every test runs in a network of its own (hosts talk over
// its loopback), and skips where one cannot be made.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/net_host.h"
#include "support/private_network.h"
#include "support/script_host.h"

namespace {

// hosts[name] are serviced by service(); every event lands in seen[name],
// and react(name, event), when a test defines it, answers it.
const char kPrelude[] = R"(
hosts, seen = {}, {}
function service()
  for name, h in pairs(hosts) do
    seen[name] = seen[name] or {}
    for _, e in ipairs(h:Service()) do
      table.insert(seen[name], e)
      if react then react(name, e) end
    end
  end
end
function count(name, type)
  local n = 0
  for _, e in ipairs(seen[name] or {}) do if e.type == type then n = n + 1 end end
  return n
end
-- A server on the namespace's loopback and a client connected to it.
function pair(settings)
  settings = settings or {}
  settings.address = "127.0.0.1"
  hosts.server = zo.NetHost(settings)
  hosts.client = zo.NetHost()
  to_server = hosts.client:Connect("127.0.0.1", hosts.server.port, settings.channels)
end
)";

// Runs hosts and peers inside one script state. The script's globals outlive each run() call, so a
// test sets up hosts and a react function in one call, lets pump() move the traffic, and reads
// seen, count() and its own globals in later ones.
class NetHostTest : public ScriptTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PRIVATE_NETWORK(network_);
    ScriptTest::SetUp();
    setup();
    // run() gives back the text of the script's error, so an empty string means success. The
    // prelude has to load here because pump() and the tests call the functions it defines.
    ASSERT_EQ(run(kPrelude), "");
  }

  // Services every host until `condition` (a Lua expression) holds; false
  // after a generous wait.
  bool pump(const std::string& condition, double seconds = 30) {
    // Both hosts live in this one thread, so neither makes progress unless service() is called.
    // Each turn services them and then looks at the condition, so an event that has just arrived
    // is seen in the same turn. The steady clock keeps a change of the system time from cutting
    // the wait short or stretching it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string failure = run("service()");
      // An error raised by Service or by a test's react function fails the test at once, with its
      // text, instead of being repeated until the deadline.
      if (!failure.empty()) {
        ADD_FAILURE() << failure;
        return false;
      }
      // eval() gives the value as text, so the condition has to yield the boolean true. A count
      // alone would come back as "1" and would not match, which is why callers write a comparison
      // such as count(...) == 1.
      if (eval(condition) == "true") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  PrivateNetwork network_;
};

TEST_F(NetHostTest, SettingsOutsideTheirRangeAreRefused) {
  // message is a piece of the expected error, so an entry may stop early: the one for channels =
  // 256 leaves out the refused value. The table holds values on or past the edges, such as 0 and
  // 256 for a range of 1 to 255, and also a fraction, a wrong type and a host name where a numeric
  // address is needed.
  struct Case {
    const char* lua;
    const char* message;
  } cases[] = {
      {"zo.NetHost{peers = 0}", "'peers' must be a whole number from 1 to 4095, not 0"},
      {"zo.NetHost{peers = 1000000}", "'peers' must be a whole number from 1 to 4095, not 1000000"},
      {"zo.NetHost{channels = 0}", "'channels' must be a whole number from 1 to 255, not 0"},
      {"zo.NetHost{channels = 256}", "'channels' must be a whole number from 1 to 255"},
      {"zo.NetHost{port = 70000}", "'port' must be a whole number from 0 to 65535, not 70000"},
      {"zo.NetHost{port = 1.5}", "'port' must be a whole number from 0 to 65535, not 1.5"},
      {"zo.NetHost{port = 'x'}", "bad argument #1 to 'port' (number expected, got string)"},
      {"zo.NetHost{in_bandwidth = -1}", "'in_bandwidth' must be a whole number from 0 to 2147483647"},
      {"zo.NetHost{address = '300.1.2.3', port = 1}", "bad address '300.1.2.3' (a numeric IPv4 address"},
      {"zo.NetHost{address = 'localhost'}", "bad address 'localhost'"},
      {"zo.NetHost('', 1)", "bad address ''"},
      {"zo.NetPeer()", "Don't create a peer directly"},
  };
  for (const Case& c : cases) {
    std::string e = error(c.lua);
    EXPECT_NE(e.find(c.message), std::string::npos) << c.lua << " -> " << e;
  }
}

TEST_F(NetHostTest, BusyPortIsRefusedAndFreedWhenTheHostIsCollected) {
  // No port is asked for, so the system picks a free one and first.port tells which. The copy in
  // the global port outlives the host, and the steps below use it to ask for the same port twice:
  // while it is held, and after it was let go.
  ASSERT_EQ(run("first = zo.NetHost{address = '127.0.0.1'} port = first.port"), "");
  EXPECT_EQ(eval("port > 0"), "true");
  std::string e = error("zo.NetHost{address = '127.0.0.1', port = port}");
  EXPECT_NE(e.find("zo.NetHost: cannot listen on 127.0.0.1 port "), std::string::npos) << e;
  EXPECT_NE(e.find("Address already in use"), std::string::npos) << e;
  // A host the game drops, with a live connection and its peer objects, is
  // collected and its socket closed.
  ASSERT_EQ(run("hosts.server = first first = nil hosts.client = zo.NetHost() "
                "hosts.client:Connect('127.0.0.1', port)"),
            "");
  // Waits for both ends, so that the host is dropped with an established connection and not in the
  // middle of a handshake.
  ASSERT_TRUE(pump("count('server', 'connect') == 1 and count('client', 'connect') == 1"));
  // The recorded events hold peer objects, so seen.server goes along with the host to leave no
  // reference behind. Lua runs an object's finalizer in one collection and frees its memory in a
  // later one, hence the two calls.
  ASSERT_EQ(run("hosts.server = nil seen.server = nil collectgarbage() collectgarbage()"), "");
  // Binding the same port again can succeed only if the collected host's socket is closed. The new
  // host is not put in hosts, so service() leaves it alone.
  EXPECT_EQ(run("again = zo.NetHost{address = '127.0.0.1', port = port}"), "");
  // The client hears that the collected host ended its connection.
  EXPECT_TRUE(pump("count('client', 'disconnect') == 1"));
}

TEST_F(NetHostTest, ReliableMessagesArriveWholeAndInOrder) {
  // 200 messages on two channels, every tenth of them 100 kB.
  ASSERT_EQ(run(R"(
    pair{channels = 2}
    function message(i)
      local text = 'message ' .. i .. ';'
      if i % 10 == 0 then text = text .. string.rep(string.char(i % 256), 100000) end
      return text
    end
    received, faults = {[0] = 0, [1] = 0}, {}
    function react(name, e)
      if name == 'client' and e.type == 'connect' then
        for i = 1, 200 do assert(e.peer:Send(message(i), i % 2, 'reliable')) end
      elseif name == 'server' and e.type == 'receive' then
        local i = tonumber(e.data:match('^message (%d+);'))
        if not i or e.data ~= message(i) or i % 2 ~= e.channel or i <= received[e.channel] then
          table.insert(faults, (i or '?') .. ' on ' .. e.channel)
        end
        received[e.channel] = i or received[e.channel]
        e.peer:Send('got ' .. i)
      end
    end
  )"),
            "");
  // The count shows that nothing was lost, while faults catches damage, a wrong channel, and
  // repeats or reordering within a channel. If 7 came before 5 on channel 1, received[1] would be
  // 7 and 5 <= 7 would be noted. Order between the channels is not checked: the 100 kB messages
  // have even numbers, so they all travel on channel 0 and may hold it up while channel 1 runs
  // ahead.
  ASSERT_TRUE(pump("count('server', 'receive') == 200 and count('client', 'receive') == 200", 120))
      << eval("count('server', 'receive')");
  EXPECT_EQ(eval("#faults"), "0") << eval("table.concat(faults, ', ')");
  // The client's first event is its connect, so the 200 replies take places 2 to 201. They follow
  // the order in which the server took the messages.
  EXPECT_EQ(eval("seen.client[2].data .. ' ' .. seen.client[201].data"), "got 1 got 200");
  EXPECT_EQ(eval("to_server.state"), "connected");
  EXPECT_EQ(eval("to_server.address .. ':' .. to_server.port == '127.0.0.1:' .. hosts.server.port"), "true");
  EXPECT_EQ(eval("type(to_server.rtt)"), "number");
}

TEST_F(NetHostTest, EitherSideMayEndTheConnection) {
  // seen is not cleared between the steps below, so counts and indexes add up over the whole test.
  // The server's list runs connect, disconnect, connect, and so on, which puts its second
  // connection at index 3, and each step waits for a count one higher than the last.
  ASSERT_EQ(run("pair()"), "");
  ASSERT_TRUE(pump("count('server', 'connect') == 1 and count('client', 'connect') == 1"));
  EXPECT_EQ(eval("seen.client[1].peer == to_server"), "true") << "the peer Connect returned is the event's";

  // The client asks; both get "disconnect", and the peers stay as records.
  ASSERT_EQ(run("to_server:Disconnect()"), "");
  ASSERT_TRUE(pump("count('server', 'disconnect') == 1 and count('client', 'disconnect') == 1"));
  EXPECT_EQ(eval("to_server.state .. ' ' .. seen.server[2].peer.state"), "disconnected disconnected");
  EXPECT_EQ(eval("seen.server[1].peer == seen.server[2].peer"), "true");
  // Send on an ended connection reports failure through its return values and does not raise.
  // select(2, ...) picks the reason.
  EXPECT_EQ(eval("select(2, to_server:Send('late'))"), "peer is not connected");
  EXPECT_EQ(eval("select(2, seen.server[2].peer:Send('late', 0, 'unreliable'))"), "peer is not connected");
  EXPECT_EQ(run("to_server:Disconnect() to_server:DisconnectNow()"), "") << "ending an ended connection";

  // The server asks.
  ASSERT_EQ(run("again = hosts.client:Connect('127.0.0.1', hosts.server.port)"), "");
  ASSERT_TRUE(pump("count('server', 'connect') == 2 and count('client', 'connect') == 2"));
  EXPECT_EQ(eval("seen.server[3].peer ~= seen.server[1].peer"), "true") << "a new connection, a new peer";
  ASSERT_EQ(run("seen.server[3].peer:Disconnect()"), "");
  ASSERT_TRUE(pump("count('server', 'disconnect') == 2 and count('client', 'disconnect') == 2"));

  // At once: the other side hears of it, this side has no event to wait for.
  ASSERT_EQ(run("third = hosts.client:Connect('127.0.0.1', hosts.server.port)"), "");
  ASSERT_TRUE(pump("count('server', 'connect') == 3 and count('client', 'connect') == 3"));
  ASSERT_EQ(run("third:DisconnectNow()"), "");
  EXPECT_EQ(eval("third.state"), "disconnected");
  ASSERT_TRUE(pump("count('server', 'disconnect') == 3"));
  // The pump above serviced the client as well, so an event for its own DisconnectNow had its
  // chance to show up. The count stays at the 2 of the earlier steps.
  EXPECT_EQ(eval("count('client', 'disconnect')"), "2");

  // Destroy ends the rest and leaves a host that says so.
  ASSERT_EQ(run("fourth = hosts.client:Connect('127.0.0.1', hosts.server.port)"), "");
  ASSERT_TRUE(pump("count('server', 'connect') == 4 and count('client', 'connect') == 4"));
  // The second Destroy checks that repeating it does no harm. The host has to leave hosts, because
  // service() would call Service on it, which now raises, and the next pump would fail. doomed
  // keeps it within reach for the two error checks.
  ASSERT_EQ(run("hosts.client:Destroy() hosts.client:Destroy() doomed = hosts.client hosts.client = nil"), "");
  EXPECT_EQ(eval("fourth.state"), "disconnected");
  ASSERT_TRUE(pump("count('server', 'disconnect') == 4"));
  EXPECT_NE(error("doomed:Service()").find("The host is destroyed"), std::string::npos);
  EXPECT_NE(error("doomed:Connect('127.0.0.1', 1)").find("The host is destroyed"), std::string::npos);
}

TEST_F(NetHostTest, MisuseRaisesClearErrors) {
  // With a single peer slot, already taken by the client, the server's own Connect in the table
  // below has no slot left. No channel count is given either, so the connection has one channel
  // and channel 1 is already out of range.
  ASSERT_EQ(run("pair{peers = 1}"), "");
  ASSERT_TRUE(pump("count('server', 'connect') == 1 and count('client', 'connect') == 1"));
  struct Case {
    const char* lua;
    const char* message;
  } cases[] = {
      {"to_server:Send(string.rep('x', 100 * 1024 * 1024))",
       "bad argument #1 to 'Send' (a message of 104857600 bytes is over the limit of 1048576 bytes)"},
      {"to_server:Send('x', 0, 'sometimes')", "bad argument #3 to 'Send' (mode must be \"reliable\""},
      {"to_server:Send('x', 1)", "bad argument #2 to 'Send' (channel 1 is beyond the connection's 1 channels"},
      {"to_server:Send('x', -1)", "bad argument #2 to 'Send' (channel must be a whole number from 0 to 254)"},
      {"to_server:Send()", "Expecting at least 2 args, got 1."},
      {"hosts.client:Connect('999.0.0.1', 1)", "bad argument #1 to 'Connect' (bad address '999.0.0.1'"},
      {"hosts.client:Connect('255.255.255.255', 1)", "bad address '255.255.255.255'"},
      {"hosts.client:Connect('0.0.0.0', 1)", "bad address '0.0.0.0'"},
      {"hosts.client:Connect('127.0.0.1', 0)", "bad argument #2 to 'Connect' (port must be a whole number"},
      {"hosts.client:Connect('127.0.0.1', 1, 300)", "bad argument #3 to 'Connect' (channels must be"},
      {"hosts.server:Connect('127.0.0.1', 1)", "Cannot connect: all 1 peers of the host are in use"},
      {"to_server:SetTimeout(0, 10)", "bad argument #1 to 'SetTimeout'"},
      {"hosts.server.peers = 3", "Cannot change 'peers' of a running host"},
  };
  for (const Case& c : cases) {
    std::string e = error(c.lua);
    EXPECT_NE(e.find(c.message), std::string::npos) << c.lua << " -> " << e;
  }
  // A peer that takes nothing (the server is not serviced) meets the cap on
  // what waits to go out, not the end of memory.
  ASSERT_EQ(run("big = string.rep('x', 1024 * 1024) sent = 0 "
                "repeat local ok, why = to_server:Send(big) if ok then sent = sent + 1 else refused = why end "
                "until not ok or sent > 100"),
            "");
  EXPECT_EQ(eval("refused"), "too much is waiting to be sent");
  // The 64 accepted messages of 1 MiB each make 64 MiB waiting, and the 65th is refused. The sent
  // > 100 test in the loop ends it should no refusal come.
  EXPECT_EQ(eval("sent"), "64");
  ASSERT_EQ(run("hosts.client:Flush()"), "");
  // The connection still works after all of them.
  ASSERT_TRUE(pump("count('server', 'receive') == 64", 120)) << eval("count('server', 'receive')");
  ASSERT_EQ(run("assert(to_server:Send('still here'))"), "");
  EXPECT_TRUE(pump("count('server', 'receive') == 65"));
}

// Sends `count` datagrams of seeded random bytes (a tenth of them made to
// look like ENet's headers) to 127.0.0.1:port from a plain UDP socket.
void send_garbage(int port, int count, unsigned seed) {
  // ASSERT_GE leaves only this function when it fails; the calling test records the failure and
  // carries on.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The seed is the round number, so a failing round can be repeated with the same bytes.
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    // Lengths run from 0 to 1499. An empty datagram is valid in UDP and is part of the mix.
    std::string bytes(random() % 1500, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // The length check keeps the writes to indexes 0 to 5 inside the string. Bytes that are not
    // set stay random.
    if (i % 10 == 0 && bytes.size() >= 8) {
      // Peer id 0x0fff (unconnected), no session, then a CONNECT command.
      bytes[0] = '\x0f', bytes[1] = '\xff', bytes[4] = '\x82', bytes[5] = '\x00';
    }
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
}

TEST_F(NetHostTest, GarbageDatagramsNeitherCrashNorReachTheGame) {
  ASSERT_EQ(run("pair{peers = 4}"), "");
  ASSERT_TRUE(pump("count('server', 'connect') == 1 and count('client', 'connect') == 1"));
  const int port = std::stoi(eval("hosts.server.port"));
  // Twenty rounds of 500 make 10000 datagrams. Servicing after each round empties the server's
  // socket, since the kernel drops what no longer fits in a full receive buffer and much of one
  // long burst would not be read.
  for (unsigned round = 0; round < 20; ++round) {
    send_garbage(port, 500, round);
    ASSERT_EQ(run("service()"), "");
  }
  ASSERT_EQ(run("assert(to_server:Send('after the garbage'))"), "");
  // Garbage taken for a message would either push the count past 1, so that this wait times out,
  // or stand in for the real message and fail the comparison of the data below.
  ASSERT_TRUE(pump("count('server', 'receive') == 1"));
  EXPECT_EQ(eval("seen.server[#seen.server].data"), "after the garbage");
  EXPECT_EQ(eval("count('server', 'connect')"), "1") << "no made-up connection reaches the game";
}

// A UDP relay on 127.0.0.1 between one client and a server port that
// drops a seeded fifth of the datagrams each way: loss where the kernel's
// netem is not there to make it.
class LossyRelay {
 public:
  // The client talks to outer_, and inner_ talks to the server, which therefore sees inner_'s
  // address as its client. Connecting inner_ fixes its far end, so plain send() and recv() do
  // there. Both sockets get a port from the system, and getsockname() finds the one the client
  // must be given.
  explicit LossyRelay(int server_port) {
    outer_ = bound_socket(0);
    inner_ = bound_socket(0);
    sockaddr_in server = loopback(server_port);
    if (connect(inner_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) ADD_FAILURE() << "connect";
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(outer_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    // Started last, because relay() uses both sockets at once.
    thread_ = std::thread([this] { relay(); });
  }
  ~LossyRelay() {
    // The thread has to be finished before the sockets are closed, or it could go on polling
    // descriptor numbers that already belong to something else. It notices the flag within about
    // 10 ms, the timeout of its poll().
    stop_ = true;
    thread_.join();
    close(outer_);
    close(inner_);
  }
  int port() const { return port_; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static int bound_socket(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    // ASSERT macros need a function returning void, so this one and the constructor record a
    // failure without leaving.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind";
    return fd;
  }
  void relay() {
    // The fixed seed repeats the same run of keep and drop decisions. Which datagram meets which
    // decision still depends on timing.
    std::mt19937 random(77);
    sockaddr_in client{};
    bool have_client = false;
    char buffer[2048];
    while (!stop_) {
      pollfd p[2] = {{outer_, POLLIN, 0}, {inner_, POLLIN, 0}};
      // The timeout brings the loop back to stop_ even when there is no traffic.
      if (poll(p, 2, 10) <= 0) continue;
      if (p[0].revents & POLLIN) {
        socklen_t size = sizeof client;
        ssize_t n = recvfrom(outer_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &size);
        // The client's address is learned from what it sends, as the relay is not told it
        // beforehand. Until then there is nowhere to send the server's datagrams.
        have_client = true;
        // A remainder of 0 out of 0 to 4 drops the datagram, which is one in five on average. The
        // other direction draws from the same generator.
        if (n >= 0 && random() % 5 != 0) send(inner_, buffer, n, 0);
      }
      if (p[1].revents & POLLIN) {
        ssize_t n = recv(inner_, buffer, sizeof buffer, 0);
        if (n >= 0 && have_client && random() % 5 != 0)
          sendto(outer_, buffer, n, 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
      }
    }
  }
  int outer_ = -1, inner_ = -1, port_ = 0;
  // Written by the destructor's thread and read by the relay's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Loss made by the kernel on the namespace's loopback (both ways), else by
// a relay.
TEST_F(NetHostTest, UnreliableMessagesUnderLossArriveInOrderOrNotAtAll) {
  // pair() would connect the client straight to the server's port. Here the hosts are made one by
  // one, because the client may have to be given the relay's port.
  ASSERT_EQ(run("hosts.server = zo.NetHost{address = '127.0.0.1'}"), "");
  std::unique_ptr<LossyRelay> relay;
  // The rule goes on the loopback of the test's own network and also hits the handshake and the
  // reliable message. A non-zero status means it could not be set, and the relay takes over.
  RunResult tc = run_process({"tc", "qdisc", "add", "dev", "lo", "root", "netem", "loss", "20%"});
  int port = std::stoi(eval("hosts.server.port"));
  if (tc.status != 0) {
    relay = std::make_unique<LossyRelay>(port);
    port = relay->port();
  }
  ASSERT_EQ(run("hosts.client = zo.NetHost() to_server = hosts.client:Connect('127.0.0.1', " + std::to_string(port) +
                ")"),
            "");
  ASSERT_EQ(run(R"(
    function react(name, e)
      if name == 'client' and e.type == 'connect' then
        for i = 1, 300 do e.peer:Send(tostring(i), 0, 'unreliable') end
        for i = 301, 600 do e.peer:Send(tostring(i), 0, 'unsequenced') end
        e.peer:Send('end', 0, 'reliable')
      end
    end
  )"),
            "");
  // Being reliable, 'end' is sent again until it gets through, so it can mark the end of a stream
  // whose other messages may be lost.
  ASSERT_TRUE(pump("count('server', 'receive') >= 1 and seen.server[#seen.server].data == 'end'", 120));
  // Gaps are allowed among 1 to 300, but going back is not: for arrivals 1, 2, 5, 4 the missing 3
  // is fine and 4 is a fault, because last is 5. Numbers from 301 up were sent without a promise
  // of order, so they are checked for repeats alone. 'end' is not a number and is passed over.
  ASSERT_EQ(run(R"(
    sequenced, unsequenced, last, faults = 0, {}, 0, {}
    for _, e in ipairs(seen.server) do
      local i = tonumber(e.data)
      if i and i <= 300 then
        sequenced = sequenced + 1
        if i <= last then table.insert(faults, i) end
        last = i
      elseif i then
        if unsequenced[i] then table.insert(faults, i) end
        unsequenced[i] = true
      end
    end
  )"),
            "");
  EXPECT_EQ(eval("#faults"), "0") << "out of order or twice: " << eval("table.concat(faults, ' ')");
  // Fewer than 300 proves that the loss really happened; without it the order check would show
  // little. More than 0 proves that there was something to check.
  EXPECT_EQ(eval("sequenced > 0 and sequenced < 300"), "true") << eval("sequenced");
}

}  // namespace
