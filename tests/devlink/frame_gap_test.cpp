// Peers that misbehave on the development link never hold the engine's
// frame loop: the real engine (kelvane-headless --dev-link) runs a game
// that writes the time of every frame to a file, a peer misbehaves for a
// while, and the longest time between two frames meanwhile is compared
// with the bound a frame may take. Every test runs in a network of its own.
//
// The bound is 50 ms, plus three times the longest gap the same engine
// shows over a window as long just before, with the peer connected and
// quiet: a loaded machine (or a sanitizer build) stretches frames whatever
// the link does, and the faults this guards against held frames for
// seconds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devlink/link_socket.h"
#include "fake_tool.h"
#include "support/game.h"
#include "support/private_network.h"

namespace {

using namespace std::chrono_literals;

const std::string kPush = KELVANE_PUSH_BIN;

// A game that appends the engine's clock to stamps.txt at every frame (the
// file stays open across frames, and is opened again after a reset), logs
// `chatter` at every frame when it is not empty, and quits once the file
// "stop" exists.
std::string stamping_game(const Game& game, const std::string& chatter = "") {
  std::string lua = "local stamps = io.open('" + game.file("stamps.txt") +
                    "', 'a')\n"
                    "local frame = 0\n"
                    "function zo.Render()\n"
                    "  stamps:write(string.format('%.6f\\n', zo.Time()))\n"
                    "  stamps:flush()\n"
                    "  frame = frame + 1\n";
  if (!chatter.empty()) lua += "  log('" + chatter + "')\n";
  lua += "  if frame % 16 == 0 then\n"
         "    local stop = io.open('" + game.file("stop") + "')\n"
         "    if stop then stop:close() zo.Quit() end\n"
         "  end\n"
         "end\n";
  return lua;
}

// The frame times written so far.
std::vector<double> stamps(const Game& game) {
  std::vector<double> times;
  std::istringstream in(read_file(game.file("stamps.txt")));
  double t;
  while (in >> t) times.push_back(t);
  return times;
}

// Longest time between two frames among stamps [from, to), in milliseconds.
double longest_gap(const std::vector<double>& times, size_t from, size_t to) {
  double longest = 0;
  for (size_t i = from + 1; i < std::min(to, times.size()); ++i) longest = std::max(longest, times[i] - times[i - 1]);
  return longest * 1000;
}

class FrameGap : public testing::Test {
 protected:
  // Starts the engine on `main_lua` and waits for its frames to flow.
  void start(const std::string& main_lua) {
    game_.write("game/main.lua", main_lua);
    engine_ = start_process({kHeadless, "--dev-link", game_.path()}, game_.options(300));
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (stamps(game_).size() < 100 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
  }
  // Frames from now on, for `window`: where they start.
  size_t mark() { return stamps(game_).size(); }
  // Measures a quiet `window` of the running engine: its own noise.
  void measure_baseline(std::chrono::milliseconds window) {
    size_t from = mark();
    std::this_thread::sleep_for(window);
    baseline_ = longest_gap(stamps(game_), from, SIZE_MAX);
  }
  // Checks the longest gap among frames [from, to) and prints it.
  void expect_no_long_gap(size_t from, size_t to, const char* peer) {
    std::vector<double> times = stamps(game_);
    ASSERT_GT(std::min(to, times.size()), from + 10) << "the game drew hardly any frame under " << peer;
    double gap = longest_gap(times, from, to);
    double frames = static_cast<double>(std::min(to, times.size()) - from);
    printf("[ frame gap ] %s: longest %.1f ms over %.0f frames (quiet: %.1f ms)\n", peer, gap, frames,
           baseline_);
    RecordProperty("longest_gap_ms", std::to_string(gap));
    EXPECT_LT(gap, 50 + 3 * baseline_) << peer;
  }
  // Stops the game and returns what the engine printed.
  std::string stop() {
    game_.write("stop", "");
    RunResult r = wait_process(engine_, 120);
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
    return r.output;
  }

  PrivateNetwork network_;
  Game game_;
  Child engine_;
  EndOnExit end_engine_{&engine_};  // a test that ends early leaves no engine running
  double baseline_ = 0;
};

TEST_F(FrameGap, LengthPrefixThenOneByteASecond) {
  SKIP_WITHOUT_PRIVATE_NETWORK(network_);
  start(stamping_game(game_));
  FakeTool tool;
  ASSERT_TRUE(tool.connect());
  measure_baseline(4s);
  size_t from = mark();
  ASSERT_TRUE(tool.send(frame("Umain.lua").substr(0, 4)));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(tool.send("U"));
    std::this_thread::sleep_for(1s);
  }
  expect_no_long_gap(from, mark(), "a length prefix, then a byte a second");
  tool.close();
  stop();
}

TEST_F(FrameGap, FloodOfMessages) {
  SKIP_WITHOUT_PRIVATE_NETWORK(network_);
  start(stamping_game(game_));
  FakeTool tool;
  ASSERT_TRUE(tool.connect());
  measure_baseline(3s);
  size_t from = mark();
  // Messages the engine reads and drops or runs at no cost, as fast as the
  // engine takes them, for three seconds: log lines sent to an engine,
  // payloads that are no command, resumes.
  std::string burst;
  for (int i = 0; i < 2000; ++i)
    burst += frame(std::string("L") + std::string(40, 'f') + '\0') + frame("") + frame("Z") + frame("P");
  auto end = std::chrono::steady_clock::now() + 3s;
  size_t bytes = 0;
  while (std::chrono::steady_clock::now() < end && tool.send(burst)) bytes += burst.size();
  size_t to = mark();
  printf("[ frame gap ] the flood sent %zu bytes\n", bytes);
  expect_no_long_gap(from, to, "a flood of messages");
  tool.close();
  stop();
}

TEST_F(FrameGap, ThousandQueuedResets) {
  SKIP_WITHOUT_PRIVATE_NETWORK(network_);
  start(stamping_game(game_));
  FakeTool tool;
  ASSERT_TRUE(tool.connect());
  measure_baseline(3s);
  size_t from = mark();
  std::string resets;
  for (int i = 0; i < 1000; ++i) resets += frame("R");
  ASSERT_TRUE(tool.send(resets));
  std::this_thread::sleep_for(3s);
  expect_no_long_gap(from, mark(), "1,000 queued resets");
  tool.close();
  stop();
}

TEST_F(FrameGap, PeerThatNeverReadsWhileTheGameLogs) {
  SKIP_WITHOUT_PRIVATE_NETWORK(network_);
  // Small socket buffers in this network, so that the link fills up soon.
  for (const char* knob : {"/proc/sys/net/ipv4/tcp_wmem", "/proc/sys/net/ipv4/tcp_rmem"}) {
    FILE* f = fopen(knob, "w");
    if (f) {
      fputs("4096 16384 16384\n", f);
      fclose(f);
    }
  }
  start(stamping_game(game_, std::string(100, 'c')));
  FakeTool tool;
  ASSERT_TRUE(tool.connect());
  measure_baseline(std::chrono::seconds(kZOLinkStallSeconds));
  size_t from = mark();
  // Past the stall timeout: the engine gives the peer up and goes on.
  ASSERT_TRUE(wait_for_output(engine_, "Client connection error: Unable to send", kZOLinkStallSeconds + 30));
  std::this_thread::sleep_for(500ms);
  expect_no_long_gap(from, mark(), "a peer that never reads while the game logs");
  tool.close();
  stop();
}

// The real tool pushes a large file over a link of 8 Mbit/s (the
// namespace's loopback, which the test's own traffic uses, is throttled).
TEST_F(FrameGap, OrdinaryPushOverASlowLink) {
  SKIP_WITHOUT_PRIVATE_NETWORK(network_);
  // Packets no larger than an Ethernet's, so that the shaper lets them through.
  run_process({"/usr/sbin/ip", "link", "set", "lo", "mtu", "1500"});
  RunResult shaped = run_process({"/usr/sbin/tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", "8mbit",
                                  "burst", "16kb", "latency", "200ms"});
  if (shaped.status != 0) printf("[ frame gap ] no slow link (tc: %s); the push runs at full speed\n",
                                 shaped.output.c_str());
  start(stamping_game(game_));
  Child push = start_process({kPush, game_.path()}, game_.options(300));
  EndOnExit end_push(&push);
  if (!wait_for_output(push, "Connected to the engine", 60)) {
    kill(push.pid, SIGKILL);
    FAIL() << wait_process(push, 30).output;
  }
  measure_baseline(2s);
  size_t from = mark();
  // About a megabyte of data, over a second on the wire, and a script that
  // says it arrived (the game's own cost of compiling a large script is no
  // part of what is measured).
  game_.write("game/level.json", "[\"" + std::string(1100000, 'd') + "\"]");
  game_.write("game/main.lua", stamping_game(game_) + "log('pushed version')\n");
  bool arrived = wait_for_output(engine_, "Synced level.json\n", 60) &&
                 wait_for_output(engine_, ": pushed version\n", 60);
  std::this_thread::sleep_for(300ms);
  size_t to = mark();
  kill(push.pid, SIGINT);
  RunResult p = wait_process(push, 60);
  EXPECT_TRUE(arrived) << p.output;
  EXPECT_NE(p.output.find("main.lua"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("level.json"), std::string::npos) << p.output;
  expect_no_long_gap(from, to, "an ordinary push over a slow link");
  std::string out = stop();
  EXPECT_NE(out.find("Synced main.lua\n"), std::string::npos) << out.substr(0, 4000);
  EXPECT_EQ(read_file(game_.path() + "/level.json").size(), 1100004u);
}

}  // namespace
