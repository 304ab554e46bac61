// Two real engines (kelvane-headless) talking ENet, in a network of the
// test's own: the games below, and the guide's two-player example. Needs an
// X display, like the other end-to-end tests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/game.h"
#include "support/private_network.h"

namespace {

const std::string kExample = KELVANE_SOURCE_DIR "/docs/examples/12-two-players";

// What a game logged, without the "main.lua:<line>: " before each line.
std::string logged(const std::string& output) {
  std::string out;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size() - 1;
    std::string line = output.substr(at, end + 1 - at);
    if (line.rfind("main.lua:", 0) == 0) line = line.substr(line.find(": ") + 2);
    out += line;
    at = end + 1;
  }
  return out;
}

// The messages both games agree on: 200, every tenth of them 100 kB.
const char kMessages[] = R"(
function message(i)
  local text = 'message ' .. i .. ';'
  if i % 10 == 0 then text = text .. string.rep(string.char(65 + i % 26), 100000) end
  return text
end
)";

const char kServer[] = R"(
local host = zo.NetHost{address = '127.0.0.1', port = 14201, peers = 4}
log('listening')
local expected = 1
function zo.Advance(dt)
  for _, e in ipairs(host:Service()) do
    if e.type == 'connect' then
      e.peer:SetTimeout(200, 1000)
      log('connect')
    elseif e.type == 'receive' then
      if e.data ~= message(expected) then log('out of order at ' .. expected) end
      expected = expected + 1
      if expected == 201 then log('200 in order') e.peer:Send('done') end
    elseif e.type == 'disconnect' then
      log('disconnect')
      zo.Quit()
    end
  end
end
)";

// Sends the messages and leaves when told they arrived; `stay` only
// connects and stays, for the test to kill.
std::string client(bool stay) {
  return std::string("local stay = ") + (stay ? "true" : "false") + R"(
local host = zo.NetHost()
host:Connect('127.0.0.1', 14201)
function zo.Advance(dt)
  for _, e in ipairs(host:Service()) do
    if e.type == 'connect' then
      log('connect')
      if not stay then for i = 1, 200 do e.peer:Send(message(i)) end end
    elseif e.type == 'receive' and e.data == 'done' then
      e.peer:Disconnect()
    elseif e.type == 'disconnect' then
      log('disconnect')
      zo.Quit()
    end
  end
end
)";
}

TEST(NetEngines, TwoGamesExchangeReliableMessagesAndPartWell) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game server(kMessages + std::string(kServer)), player(kMessages + client(false));
  Child s = start_process({kHeadless, server.path()}, server.options());
  EndOnExit end_server(&s);
  ASSERT_TRUE(wait_for_output(s, "listening\n", 60));
  Child c = start_process({kHeadless, player.path()}, player.options());
  EndOnExit end_client(&c);
  RunResult cr = wait_process(c, 120), sr = wait_process(s, 60);
  EXPECT_EQ(cr.status, 0) << cr.output;
  EXPECT_EQ(sr.status, 0) << sr.output;
  EXPECT_EQ(logged(sr.output), "listening\nconnect\n200 in order\ndisconnect\n");
  EXPECT_EQ(logged(cr.output), "connect\ndisconnect\n");
}

TEST(NetEngines, PeerThatVanishesEndsInADisconnect) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game server(kMessages + std::string(kServer)), player(kMessages + client(true));
  Child s = start_process({kHeadless, server.path()}, server.options());
  EndOnExit end_server(&s);
  ASSERT_TRUE(wait_for_output(s, "listening\n", 60));
  Child c = start_process({kHeadless, player.path()}, player.options());
  EndOnExit end_client(&c);
  ASSERT_TRUE(wait_for_output(c, "connect\n", 60));
  ASSERT_TRUE(wait_for_output(s, "connect\n", 60));
  // No goodbye: the process is gone at once, its socket with it.
  kill(c.pid, SIGKILL);
  wait_process(c, 30);
  RunResult sr = wait_process(s, 60);
  EXPECT_EQ(sr.status, 0) << sr.output;
  EXPECT_EQ(logged(sr.output), "listening\nconnect\ndisconnect\n");
}

TEST(NetEngines, GuideExampleTwoPlayersSeeEachOther) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  TempDir home;
  RunOptions options;
  options.env["HOME"] = home.path();
  Child first = start_process({kHeadless, kExample}, options);
  EndOnExit end_first(&first);
  ASSERT_TRUE(wait_for_output(first, "hosting on 127.0.0.1:22122\n", 60));
  // The second copy moves its mouse for a while, then its run ends.
  std::string input;
  for (int frame = 2; frame < 300; frame += 5) input += std::to_string(frame) + " mouse_move 672 224\n";
  RunResult second = run_process({kHeadless, "--frames", "300", "--input", home.write("input.txt", input), kExample},
                                 options);
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(logged(second.output), "joining 127.0.0.1:22122\nthe other player is here\n");
  ASSERT_TRUE(wait_for_output(first, "the other player left\n", 60));
  kill(first.pid, SIGTERM);
  RunResult r = wait_process(first, 30);
  EXPECT_EQ(logged(r.output),
            "hosting on 127.0.0.1:22122\nthe other player is here\nthe other player moved to 0.60 0.30\n"
            "the other player left\n");
}

}  // namespace
