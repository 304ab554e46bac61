// The real engine (kelvane-headless --dev-link) and the real tool
// (kelvane-push) in a network of their own: a saved script reaches the
// running game. Needs an X display, like the other end-to-end tests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devlink/link_socket.h"
#include "fake_tool.h"
#include "support/game.h"
#include "support/private_network.h"

namespace {

const std::string kPush = KELVANE_PUSH_BIN;

TEST(DevLink, SavedScriptReachesTheRunningGame) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("log('version one')\n");
  Child engine = start_process({kHeadless, "--dev-link", game.path()}, game.options());
  EndOnExit end_engine(&engine);
  ASSERT_TRUE(wait_for_output(engine, "main.lua:1: version one\n", 60));
  // Started after the engine: it still finds it, whether the engine is
  // still on its first announcement or announces itself again later.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Child push = start_process({kPush, game.path()}, game.options());
  EndOnExit end_push(&push);
  bool connected = wait_for_output(push, std::string("Connected to the engine at ") + kPrivateNetworkAddress, 60);
  if (!connected) {
    kill(push.pid, SIGINT);
    RunResult p = wait_process(push, 30), e = wait_process(engine, 1);
    FAIL() << "tool:\n" << p.output << "engine:\n" << e.output;
  }
  // Lines the game logged before the tool came are delivered too.
  EXPECT_TRUE(wait_for_output(push, "engine: main.lua:1: version one\n", 60));

  game.write("game/main.lua", "log('version two')\nzo.Quit()\n");
  RunResult e = wait_process(engine, 120);
  EXPECT_EQ(e.status, 0) << e.output;
  size_t synced = e.output.find("Synced main.lua\n");
  EXPECT_NE(synced, std::string::npos) << e.output;
  EXPECT_NE(e.output.find("main.lua:1: version two\n", synced), std::string::npos) << e.output;

  // The line logged just before the game quit still reaches the tool.
  EXPECT_TRUE(wait_for_output(push, "engine: main.lua:1: version two\n", 60));
  kill(push.pid, SIGINT);
  RunResult p = wait_process(push, 60);
  EXPECT_EQ(p.status, 0) << p.output;
  EXPECT_NE(p.output.find("Waiting for an engine started with --dev-link"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("Pushed 1 file: main.lua; the engine resets.\n"), std::string::npos) << p.output;
  EXPECT_EQ(count_of(p.output, "Pushed "), 1) << "the engine's own copy of the same bytes is not pushed back";
  EXPECT_NE(p.output.find("Stopped.\n"), std::string::npos) << p.output;
}

// A machine with loopback only (a container, an offline laptop): the engine
// says once that it cannot announce itself, and the tool reaches it by
// address; fonts are game files too.
TEST(DevLink, ToolGivenTheAddressReachesAnEngineOnALoopbackOnlyMachine) {
  PrivateNetwork network(PrivateNetwork::kLoopbackOnly);
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("log('version one')\n");
  Child engine = start_process({kHeadless, "--dev-link", game.path()}, game.options());
  EndOnExit end_engine(&engine);
  ASSERT_TRUE(wait_for_output(engine, "main.lua:1: version one\n", 60));
  Child push = start_process({kPush, "--address", "127.0.0.1", game.path()}, game.options());
  EndOnExit end_push(&push);
  ASSERT_TRUE(wait_for_output(push, "Connected to the engine at 127.0.0.1.", 60));
  // Two seconds of the engine's retries have passed: it said it once.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  game.write("game/title.ttf", "not really a font");
  ASSERT_TRUE(wait_for_output(engine, "Synced title.ttf\n", 60));
  game.write("game/main.lua", "zo.Quit()\n");
  RunResult e = wait_process(engine, 120);
  EXPECT_EQ(e.status, 0) << e.output;
  EXPECT_EQ(count_of(e.output, "Development link: cannot announce the engine on the network (Network is "
                               "unreachable); it listens on TCP port 14091, for kelvane-push --address HOST\n"),
            1)
      << e.output;
  EXPECT_EQ(count_of(e.output, "connection error"), 0) << e.output;
  kill(push.pid, SIGINT);
  RunResult p = wait_process(push, 60);
  EXPECT_NE(p.output.find("Waiting for an engine started with --dev-link at 127.0.0.1:14091...\n"), std::string::npos)
      << p.output;
}

TEST(DevLink, ToolRefusesABadAddress) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--address", "127.0.0.1:0", "."}, "bad port '0' in --address 127.0.0.1:0 (1 to 65535)"},
      {{"--address", "127.0.0.1:x", "."}, "bad port 'x'"},
      {{"--address", ":14091", "."}, "no host in --address :14091"},
      {{"--address"}, "--address needs HOST[:PORT]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kPush};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run_process(argv);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

TEST(DevLink, HostileMessagesNeitherCrashTheEngineNorWriteOutsideTheGame) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("log('running')\n");
  game.write("outside/keep.lua", "kept");
  Child engine = start_process({kHeadless, "--dev-link", game.path()}, game.options());
  EndOnExit end_engine(&engine);
  FakeTool tool;

  // A length no game file needs: the engine drops the connection.
  ASSERT_TRUE(tool.connect());
  tool.send(std::string("\xff\xff\xff\x7f", 4));
  ASSERT_TRUE(wait_for_output(engine, "Client connection error: Message length 2147483647 is out of range", 60));
  tool.close();

  // It announces itself again; now names that leave the game's directory
  // or are no game's files, a truncated log, then a quit through a script.
  ASSERT_TRUE(tool.connect());
  tool.send(frame(std::string("U../outside/keep.lua\0overwritten", 32)) +
            frame(std::string("U/tmp/escape.lua\0x", 18)) + frame(std::string("Urun.sh\0x", 9)) +
            frame("Lno zero") + frame("") + frame(std::string("Umain.lua\0zo.Quit()", 19)) + frame("R"));
  RunResult e = wait_process(engine, 120);
  tool.close();
  EXPECT_EQ(e.status, 0) << e.output;
  EXPECT_NE(e.output.find("Refusing to sync '../outside/keep.lua': not a plain file name\n"), std::string::npos)
      << e.output;
  EXPECT_NE(e.output.find("Refusing to sync '/tmp/escape.lua': not a plain file name\n"), std::string::npos);
  EXPECT_NE(e.output.find("Refusing to sync 'run.sh': only game files"), std::string::npos);
  EXPECT_NE(e.output.find("Synced main.lua\n"), std::string::npos);
  EXPECT_EQ(read_file(game.file("outside/keep.lua")), "kept");
  EXPECT_NE(access((game.path() + "/run.sh").c_str(), F_OK), 0);
}

}  // namespace
