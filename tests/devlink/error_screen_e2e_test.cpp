// A script error with the development link on: the real engine
// (kelvane-headless --dev-link) keeps running, shows the error in its
// window, sends it to the tool, and runs the game again at the next push.
// Every test runs in a network of its own and needs an X display.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devlink/command.h"
#include "fake_tool.h"
#include "support/game.h"
#include "support/private_network.h"

namespace {

const std::string kPush = KELVANE_PUSH_BIN;
const char kStopped[] = "The game stopped on this error; the next push from the development tool runs it again.\n";

// Reads framed messages from the engine until an error arrives; null after
// a generous wait or when the engine closes the connection.
std::unique_ptr<ZOCommandError> read_error(int fd) {
  std::string bytes;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return nullptr;
    bytes.append(buffer, static_cast<size_t>(n));
    while (bytes.size() >= 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
      size_t length = b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24;
      if (bytes.size() < 4 + length) break;
      std::unique_ptr<ZOCommand> command(decode_command(bytes.data() + 4, static_cast<int>(length)));
      bytes.erase(0, 4 + length);
      if (command && command->opcode == ZO_COMMAND_ERROR)
        return std::unique_ptr<ZOCommandError>(static_cast<ZOCommandError*>(command.release()));
    }
  }
  return nullptr;
}

// The real tool: the error that stopped a running game is printed where the
// writer saves files, exactly as the engine logged it, and saving the fixed
// script runs the game again.
TEST(DevLinkErrors, PushedFixRunsTheStoppedGameAgain) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("log('started')\n"
            "local function explode() error('boom in advance') end\n"
            "function zo.Advance() explode() end\n");
  Child engine = start_process({kHeadless, "--dev-link", game.path()}, game.options());
  EndOnExit end_engine(&engine);
  ASSERT_TRUE(wait_for_output(engine, kStopped, 60));
  // The engine logged the message, then the traceback, then the line above.
  std::string logged = read_file(engine.output_file);
  size_t from = logged.find("main.lua:2: boom in advance\nstack traceback:\n");
  ASSERT_NE(from, std::string::npos) << logged;
  std::string error = logged.substr(from, logged.find(kStopped) - from);
  EXPECT_NE(error.find("\tmain.lua:2: in function 'explode'\n\tmain.lua:3: in function"), std::string::npos)
      << error;

  Child push = start_process({kPush, game.path()}, game.options());
  EndOnExit end_push(&push);
  // Sent while no tool listened, it waited for one.
  EXPECT_TRUE(wait_for_output(push, "Script error: the game stopped and waits for the next push.\n" + error, 60))
      << read_file(push.output_file) << "\nengine:\n" << read_file(engine.output_file);

  game.write("game/main.lua", "log('fixed')\nzo.Quit()\n");
  RunResult e = wait_process(engine, 120);
  EXPECT_EQ(e.status, 0) << e.output;
  size_t synced = e.output.find("Synced main.lua\n");
  EXPECT_NE(synced, std::string::npos) << e.output;
  EXPECT_NE(e.output.find("main.lua:1: fixed\n", synced), std::string::npos) << e.output;
  EXPECT_EQ(e.output.find("ABORTING"), std::string::npos) << e.output;
  EXPECT_TRUE(wait_for_output(push, "engine: main.lua:1: fixed\n", 60)) << read_file(push.output_file);
  kill(push.pid, SIGINT);
  RunResult p = wait_process(push, 60);
  EXPECT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(count_of(p.output, "Script error:"), 1) << p.output;
}

// A game whose configuration fails never got a window of its own: it opens
// the default one on the error and waits there for the push that fixes it.
TEST(DevLinkErrors, GameThatNeverStartedWaitsForAPush) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("log('main ran')\n");
  game.write("game/config.lua", "zo.config.short_name = 'broken'\nzo.config.design_width = nil + 1\n");
  Child engine = start_process({kHeadless, "--dev-link", game.path()}, game.options());
  EndOnExit end_engine(&engine);
  FakeTool tool;
  ASSERT_TRUE(tool.connect()) << read_file(engine.output_file);
  std::unique_ptr<ZOCommandError> error = read_error(tool.fd());
  ASSERT_NE(error, nullptr) << read_file(engine.output_file);
  EXPECT_EQ(error->message, "config.lua:2: attempt to perform arithmetic on a nil value");
  EXPECT_EQ(error->traceback.rfind("stack traceback:\n\tconfig.lua:2: in main chunk", 0), 0u) << error->traceback;

  ASSERT_TRUE(tool.send(frame(std::string("Uconfig.lua\0zo.config.short_name = 'fixed'\n", 43)) +
                        frame(std::string("Umain.lua\0log('fixed ran') zo.Quit()", 36)) + frame("R")));
  RunResult e = wait_process(engine, 120);
  tool.close();
  EXPECT_EQ(e.status, 0) << e.output;
  EXPECT_EQ(e.output.find("main ran"), std::string::npos) << "the broken game never ran its start script";
  EXPECT_NE(e.output.find("main.lua:1: fixed ran\n"), std::string::npos) << e.output;
}

// A zero byte in the error ends neither the log's copy nor the tool's: both
// get the whole text, the zero byte written as "\0".
TEST(DevLinkErrors, ZeroByteInTheErrorReachesTheToolEscaped) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("error('a\\0b')\n");
  Child engine = start_process({kHeadless, "--dev-link", game.path()}, game.options());
  EndOnExit end_engine(&engine);
  FakeTool tool;
  ASSERT_TRUE(tool.connect());
  std::unique_ptr<ZOCommandError> error = read_error(tool.fd());
  ASSERT_NE(error, nullptr) << read_file(engine.output_file);
  EXPECT_EQ(error->message, "main.lua:1: a\\0b");
  EXPECT_EQ(error->traceback.rfind("stack traceback:\n", 0), 0u) << error->traceback;
  ASSERT_TRUE(wait_for_output(engine, kStopped, 60));
  EXPECT_NE(read_file(engine.output_file).find("main.lua:1: a\\0b\nstack traceback:\n"), std::string::npos)
      << read_file(engine.output_file);
  tool.close();
}

// Wherever the error is raised, the engine stops the game there (its hooks,
// handlers and actions run no more) and keeps its window going.
TEST(DevLinkErrors, ErrorAnywhereStopsTheGameAndNotTheEngine) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  struct Case {
    const char* main_lua;
    const char* message;
    const char* never;  // what the game would log had it gone on
  };
  const Case cases[] = {
      {"error('at start')\nlog('after')\n", "main.lua:1: at start\nstack traceback:\n", "after"},
      {"local n = 0\nfunction zo.Render() n = n + 1 log('render ' .. n) if n == 2 then error('render') end end\n",
       "main.lua:2: render\nstack traceback:\n", "render 3"},
      {"local n = 0\nfunction zo.Advance() n = n + 1 log('step ' .. n) if n == 2 then error('advance') end end\n",
       "main.lua:2: advance\nstack traceback:\n", "step 3"},
      {"local n = 0\nzo.root:Action(function() n = n + 1 log('action ' .. n) if n == 2 then error('act') end end)\n",
       "main.lua:2: act\nstack traceback:\n", "action 3"},
      {"local n = 0\nzo.root:KeyDown(function() n = n + 1 log('key ' .. n) error('key') end)\n",
       "main.lua:2: key\nstack traceback:\n", "key 2"},
  };
  for (const Case& c : cases) {
    Game game(c.main_lua);
    game.write("input.txt", "2 key_down A\n2 key_up A\n4 key_down A\n4 key_up A\n");
    RunResult r = game.run_headless({"--dev-link", "--frames", "8", "--input", game.file("input.txt")});
    EXPECT_EQ(r.status, 0) << c.main_lua << "\n" << r.output;
    EXPECT_EQ(count_of(r.output, c.message), 1) << r.output;
    EXPECT_NE(r.output.find(kStopped), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(c.never), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ABORTING"), std::string::npos) << r.output;
  }
}

// The error screen draws the error's text over a dark background at any
// window size, wrapped inside its margins.
TEST(DevLinkErrors, ErrorScreenShowsTheTextAtAnySize) {
  PrivateNetwork network;
  SKIP_WITHOUT_PRIVATE_NETWORK(network);
  Game game("error('a message long enough to need more than one line of the error screen at any size: " +
            std::string(120, 'x') + "')\n");
  struct Size {
    int width, height, scale;
  };
  for (const Size& size : {Size{480, 320, 1}, Size{960, 640, 2}, Size{1920, 1080, 4}}) {
    std::string png = game.file("error-" + std::to_string(size.width) + ".png");
    RunResult r = game.run_headless({"--dev-link", "--frames", "3", "--size",
                                     std::to_string(size.width) + "x" + std::to_string(size.height), "--capture",
                                     "2:" + png});
    ASSERT_EQ(r.status, 0) << r.output;
    Image image = read_png(png);
    ASSERT_EQ(image.width, size.width);
    ASSERT_EQ(image.height, size.height);
    const Rgb background{41, 8, 8};
    EXPECT_TRUE(near(image, 0, 0, background)) << size.width;
    EXPECT_TRUE(near(image, size.width - 1, size.height - 1, background)) << size.width;
    // Lit font pixels: white message text, and nothing in the margins.
    const int margin = 6 * size.scale;
    auto close_to = [&](int x, int y, Rgb want) {
      const unsigned char* p = image.at(x, y);
      return std::abs(p[0] - want.r) <= 10 && std::abs(p[1] - want.g) <= 10 && std::abs(p[2] - want.b) <= 10;
    };
    int white_pixels = 0, in_margins = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        bool lit = !close_to(x, y, background);
        white_pixels += close_to(x, y, white) ? 1 : 0;
        if (lit && (x < margin || x >= size.width - margin || y < 9 * size.scale)) ++in_margins;
      }
    }
    EXPECT_GT(white_pixels, 1500 * size.scale * size.scale) << size.width;
    EXPECT_EQ(in_margins, 0) << size.width;
  }
}

}  // namespace
