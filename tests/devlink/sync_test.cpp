// The step functions of both sides over socket pairs: commands that arrive
// are run, queued commands are sent, failures are handled.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/util.h"
#include "devlink/engine_log_queue.h"
#include "devlink/engine_side.h"
#include "devlink/command.h"
#include "devlink/engine_sync.h"
#include "devlink/tool_side.h"
#include "devlink/tool_sync.h"
#include "host/lua_host.h"
#include "support/script_host.h"

namespace {

std::string prefix(size_t length) {
  uint32_t n = static_cast<uint32_t>(length);
  return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

std::string frame(const std::string& payload) { return prefix(payload.size()) + payload; }

// The payloads of the whole frames in `bytes`.
std::vector<std::string> payloads(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    uint32_t n = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                 static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    out.push_back(bytes.substr(at + 4, n));
    at += 4 + n;
  }
  return out;
}

// Reads a peer's end in the background until the other end closes, so
// that sends never wait for a full socket buffer.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), thread_([this] {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) bytes_.append(buffer, n);
  }) {}
  // Waits for the end of the stream; the caller closes the other end first.
  std::string bytes() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }
  ~Reader() {
    bytes();
    close(fd_);
  }

 private:
  int fd_;
  std::string bytes_;
  std::thread thread_;
};

// Makes the side's connection ready on a new socket pair; returns the peer.
int ready_client() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  ZOClientConnection* c = zoClientInit();
  c->fd = sv[0];
  c->state = ZO_CLIENT_READY;
  return sv[1];
}

int ready_server() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  ZOServerConnection* s = zoServerInit();
  s->fd = sv[0];
  s->state = ZO_SERVER_READY;
  return sv[1];
}

// Everything the peer can read now.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) bytes.append(buffer, n);
  return bytes;
}

// The engine side, ready on a socket pair, with a script host on a
// throw-away game directory.
class EngineSide : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    zo_link_hooks = {zoLuaReset, zoLuaSuspend, zoLuaResume};
    peer = ready_client();
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    zoClientDropPending();
    // Whatever is still queued goes to a throw-away peer.
    zoClientShutdown();
    {
      Reader other(ready_client());
      zoClientFlush();
      zoClientShutdown();
    }
    if (peer >= 0) close(peer);
    ScriptTest::TearDown();
  }
  void send(const std::string& payload) {
    std::string bytes = frame(payload);
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Runs one step and returns what it wrote to standard error.
  std::string step() {
    testing::internal::CaptureStderr();
    zoClientStep();
    return testing::internal::GetCapturedStderr();
  }

  // Steps until every command received has run (files are written in the
  // background); returns what the steps wrote to standard error.
  std::string settle() {
    testing::internal::CaptureStderr();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      zoClientStep();
      if (zoClientPendingCommands() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (zoClientPendingCommands() > 0 && std::chrono::steady_clock::now() < deadline);
    return testing::internal::GetCapturedStderr();
  }

  int peer = -1;
};

TEST_F(EngineSide, FileThenResetTakesEffectInOrder) {
  game_.write("config.lua", "zo.config.short_name = 'sync'\nlog('config ' .. (version or 'none'))\n");
  setup();
  ASSERT_EQ(run("leftover = true"), "");
  send(std::string("Uconfig.lua\0", 12) + "version = 'two'\nzo.config.short_name = 'sync'\nlog('config ' .. version)\n");
  send("R");
  std::string out = settle();
  L = zoLuaState();
  EXPECT_EQ(out, "Synced config.lua\nconfig.lua:3: config two\n");
  EXPECT_EQ(eval("leftover"), "nil") << "the host was set up again";
  EXPECT_EQ(read_file(prefix_ + "/config.lua").substr(0, 15), "version = 'two'");
}

TEST_F(EngineSide, EmptyFileTruncatesTheGamesCopy) {
  setup();
  game_.write("level.json", "{\"old\": true}");
  send(std::string("Ulevel.json\0", 12));
  EXPECT_EQ(settle(), "Synced level.json\n");
  EXPECT_EQ(read_file(prefix_ + "/level.json"), "");
}

TEST_F(EngineSide, RefusesNamesOutsideTheGameOrNotAGameFile) {
  setup();
  TempDir outside;
  std::string escape = outside.path() + "/escape.lua";
  struct Case {
    std::string name, shown;  // as sent, and as the log line shows it
  };
  const Case cases[] = {
      {"../escape.lua", ""}, {"sub/escape.lua", ""}, {escape, ""}, {"", ""}, {".", ""}, {"..", ""},
      {"run.sh", ""}, {"zostate", ""}, {"main.lua.bak", ""},
      // Names that would not show as themselves: control bytes, a newline,
      // an escape sequence, bytes that are not UTF-8 (a stray continuation,
      // an overlong "/", a cut sequence, a surrogate), a C1 control.
      {"new\nline.lua", "new\\x0aline.lua"}, {"tab\t.lua", "tab\\x09.lua"}, {"bell\x07.lua", "bell\\x07.lua"},
      {"\x1b[2J.lua", "\\x1b[2J.lua"}, {"del\x7f.lua", "del\\x7f.lua"}, {"bad\xff.lua", "bad\\xff.lua"},
      {"x\x80.lua", "x\\x80.lua"}, {"..\xc0\xaf" "escape.lua", "..\\xc0\\xafescape.lua"},
      {"cut\xe2\x82.lua", "cut\\xe2\\x82.lua"}, {"s\xed\xa0\x80.lua", "s\\xed\\xa0\\x80.lua"},
      {"csi\xc2\x9b.lua", "csi\\xc2\\x9b.lua"},
  };
  std::string expected;
  for (const Case& c : cases) {
    send("U" + c.name + std::string("\0owned", 6));
    expected += "Refusing to sync '" + (c.shown.empty() ? c.name : c.shown) + "': " +
                (zoIsPlainFileName(c.name) ? "only game files (.lua, .png, .wav, .ogg, .obj, .json, .ttf, .otf) are synced"
                                           : "not a plain file name") +
                "\n";
  }
  // Names that are fine as they are, UTF-8 beyond ASCII among them.
  using namespace std::string_literals;
  send("Univeau-\xc3\xa9t\xc3\xa9.lua\0ok"s);
  send("U\xe2\x98\x83 \xf0\x9f\x8e\xae.json\0{}"s);
  expected += "Synced niveau-\\xc3\\xa9t\\xc3\\xa9.lua\nSynced \\xe2\\x98\\x83 \\xf0\\x9f\\x8e\\xae.json\n";
  EXPECT_EQ(settle(), expected);
  EXPECT_FALSE(zoFileExists(escape.c_str()));
  EXPECT_FALSE(zoFileExists((prefix_ + "/run.sh").c_str()));
  EXPECT_FALSE(zoFileExists((prefix_ + "/sub").c_str()));
  EXPECT_FALSE(zoFileExists((prefix_ + "/new\nline.lua").c_str()));
  EXPECT_FALSE(zoFileExists((prefix_ + "/bad\xff.lua").c_str()));
  EXPECT_EQ(read_file(prefix_ + "/niveau-\xc3\xa9t\xc3\xa9.lua"), "ok");
  EXPECT_TRUE(zoClientIsReady()) << "a refused file is no connection failure";
}

TEST_F(EngineSide, DoesNotWriteThroughASymbolicLink) {
  setup();
  TempDir outside;
  std::string target = outside.write("target.lua", "kept");
  ASSERT_EQ(symlink(target.c_str(), (prefix_ + "/link.lua").c_str()), 0);
  send(std::string("Ulink.lua\0replaced", 18));
  EXPECT_EQ(settle(), "Unable to open link.lua for writing: Too many levels of symbolic links\n");
  EXPECT_EQ(read_file(target), "kept");
}

// The names a write leaves beside the game's files while it is under way.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strstr(e->d_name, ".partial-")) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST_F(EngineSide, HardLinkToAFileOutsideIsReplacedNotWrittenThrough) {
  setup();
  TempDir outside;
  std::string target = outside.write("shared.lua", "kept");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  if (link(target.c_str(), (prefix_ + "/shared.lua").c_str()) != 0)
    GTEST_SKIP() << "no hard link across these directories: " << strerror(errno);
  send(std::string("Ushared.lua\0replaced", 20));
  EXPECT_EQ(settle(), "Synced shared.lua\n");
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_EQ(read_file(prefix_ + "/shared.lua"), "replaced");
  struct stat st;
  ASSERT_EQ(stat((prefix_ + "/shared.lua").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
}

// A synced file keeps the permissions of the file it replaces, but not the
// set-user-ID, set-group-ID and sticky bits, which its new bytes did not
// earn; a new file gets a new file's mode.
TEST_F(EngineSide, SyncedFileKeepsItsPermissionsButNoSpecialBits) {
  setup();
  struct Case {
    const char* name;
    int old_mode;  // -1: no file yet
    int mode;
  };
  const Case cases[] = {
      {"plain.lua", 0604, 0604}, {"setuid.lua", 04750, 0750}, {"setgid.lua", 02705, 0705},
      {"sticky.lua", 01644, 0644}, {"fresh.lua", -1, 0640},
  };
  struct Umask {
    mode_t old = umask(027);
    ~Umask() { umask(old); }
  } scoped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = prefix_ + "/" + c.name;
    if (c.old_mode >= 0) {
      game_.write(c.name, "old");
      ASSERT_EQ(chmod(path.c_str(), c.old_mode), 0);
    }
    send("U" + std::string(c.name) + std::string("\0new", 4));
    EXPECT_EQ(settle(), "Synced " + std::string(c.name) + "\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.mode);
    EXPECT_EQ(read_file(path), "new");
  }
}

// Writes that cannot be made leave the old file whole and no temporary.
TEST_F(EngineSide, FailedWriteChangesNothing) {
  setup();
  const std::string old_main(3000, 'o');
  game_.write("main.lua", old_main);
  // A stale temporary, as a write killed half-way leaves it.
  game_.write(".main.lua.partial-AbC123", "stale");
  game_.write("main.lua.backup", "the developer's own");
  // A file size limit stands in for a full disk: writes past it fail
  // (with the signal ignored) as on a full disk, and only in this process.
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  send("U" + std::string("main.lua\0", 9) + std::string(5000, 'n'));
  send("R");  // runs the old script: it was never touched
  std::string out = settle();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Unable to write to main.lua: File too large\n");
  EXPECT_EQ(read_file(prefix_ + "/main.lua"), old_main);
  EXPECT_EQ(temporaries(prefix_), std::vector<std::string>{}) << "the stale one is gone and no new one stays";
  EXPECT_EQ(read_file(prefix_ + "/main.lua.backup"), "the developer's own");

  // Once there is room the same file goes through whole.
  send("U" + std::string("main.lua\0", 9) + std::string(5000, 'n'));
  EXPECT_EQ(settle(), "Synced main.lua\n");
  EXPECT_EQ(read_file(prefix_ + "/main.lua"), std::string(5000, 'n'));
  EXPECT_EQ(temporaries(prefix_), std::vector<std::string>{});
}

TEST_F(EngineSide, MessageArrivingInPiecesIsKeptAcrossSteps) {
  setup();
  std::string bytes = frame(std::string("Upiece.lua\0", 11) + std::string(100000, 'p'));
  ASSERT_EQ(write(peer, bytes.data(), 50000), 50000);
  EXPECT_EQ(step(), "");
  EXPECT_TRUE(zoClientIsReady());
  EXPECT_FALSE(zoFileExists((prefix_ + "/piece.lua").c_str()));
  ASSERT_EQ(write(peer, bytes.data() + 50000, bytes.size() - 50000), static_cast<ssize_t>(bytes.size() - 50000));
  EXPECT_EQ(settle(), "Synced piece.lua\n");
  EXPECT_EQ(read_file(prefix_ + "/piece.lua"), std::string(100000, 'p'));
}

TEST_F(EngineSide, AtMostOneResetAStep) {
  game_.write("config.lua", "zo.config.short_name = 'sync'\nlog('set up')\n");
  setup();
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += frame("R");
  ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  int fd = zoClientInit()->fd;
  int resets = 0;
  for (int steps = 0; steps < 10000; ++steps) {
    int waiting = 0;
    ioctl(fd, FIONREAD, &waiting);
    if (waiting == 0 && zoClientPendingCommands() == 0) break;
    int n = count_of(step(), "config.lua:2: set up\n");
    EXPECT_LE(n, 1) << "step " << steps;
    resets += n;
  }
  L = zoLuaState();
  EXPECT_GE(resets, 1);
  EXPECT_LT(resets, 100) << "resets that wait together run once";
}

TEST_F(EngineSide, SuspendResumeAndResetWhileSuspended) {
  setup();
  send("S");
  step();
  EXPECT_TRUE(zoLuaIsSuspended());
  send("P");
  step();
  EXPECT_FALSE(zoLuaIsSuspended());
  send("S");
  send("R");
  step();
  L = zoLuaState();
  EXPECT_FALSE(zoLuaIsSuspended()) << "a reset clears the suspension";
}

TEST_F(EngineSide, SendsLogLinesAndDropsWhatItCannotUse) {
  setup();
  zoClientLog("main.lua:1: hello");
  // Log lines and errors sent to an engine, and payloads that are no command.
  send(std::string("Lto the engine\0", 15));
  send(std::string("Eto the engine\0\0", 16));
  send("");
  send("Z");
  send("Lcut");
  EXPECT_EQ(step(), "");
  EXPECT_EQ(zoPopClientLog(), nullptr);
  EXPECT_EQ(drain(peer), frame(std::string("Lmain.lua:1: hello\0", 19)));
  EXPECT_TRUE(zoClientIsReady());
}

TEST_F(EngineSide, KeepsOnlyTheNewestLogLinesWhileNobodyListens) {
  setup();
  zoClientShutdown();
  for (size_t i = 0; i < kZOMaxQueuedLogs + 5; ++i) zoClientLog(std::to_string(i).c_str());
  Reader other(ready_client());
  zoClientFlush();
  zoClientShutdown();
  std::vector<std::string> sent = payloads(other.bytes());
  ASSERT_EQ(sent.size(), kZOMaxQueuedLogs);
  EXPECT_EQ(sent.front(), std::string("L5\0", 3));
  EXPECT_EQ(sent.back(), std::string("L1004\0", 6));
}

TEST_F(EngineSide, QueuedErrorSurvivesTrimmingAndANewerOneReplacesIt) {
  setup();
  zoClientShutdown();
  zoClientLog("before");
  zoClientReportError("old", "");
  zoClientReportError("main.lua:1: boom", "stack traceback:\n\t[C]: ?");
  for (size_t i = 0; i < kZOMaxQueuedLogs + 5; ++i) zoClientLog(std::to_string(i).c_str());
  Reader other(ready_client());
  zoClientFlush();
  zoClientShutdown();
  std::vector<std::string> sent = payloads(other.bytes());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front(), std::string("Emain.lua:1: boom\0stack traceback:\n\t[C]: ?\0", 43));
  EXPECT_EQ(sent[1].substr(0, 2), "L6") << "the oldest log lines went";
  EXPECT_EQ(sent.back(), std::string("L1004\0", 6));
}

TEST_F(EngineSide, PeerGoneDestroysTheConnectionAndKeepsTheQueue) {
  setup();
  close(peer);
  peer = -1;
  zoClientLog("kept");
  EXPECT_EQ(step(), "Client connection error: Connection reset by peer.\n");
  EXPECT_FALSE(zoAmClient());
  // A later connection sends what was queued.
  int other = ready_client();
  step();
  EXPECT_EQ(drain(other), frame(std::string("Lkept\0", 6)));
  close(other);
}

// The tool side, ready on a socket pair.
class ToolSide : public testing::Test {
 protected:
  void SetUp() override {
    peer = ready_server();
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    // Whatever is still queued goes to a throw-away peer that reads it all.
    zoServerShutdown();
    {
      Reader other(ready_server());
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (zoServerQueueSize() > 0 && zoServerIsReady() && std::chrono::steady_clock::now() < deadline) {
        zoServerStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      zoServerShutdown();
    }
    ZOEngineMessage message;
    while (zoPopEngineMessage(&message)) {
    }
    if (peer >= 0) close(peer);
  }
  std::string step() {
    testing::internal::CaptureStderr();
    zoServerStep();
    return testing::internal::GetCapturedStderr();
  }

  int peer = -1;
  TempDir dir;
};

TEST_F(ToolSide, PushesTheLastPathComponentAndTheBytes) {
  std::string path = dir.write("levels/one.lua", "return 1\n");
  dir.write("empty.png", "");
  EXPECT_TRUE(zoServerClientUpdateFile(path.c_str()));
  EXPECT_TRUE(zoServerClientUpdateFile((dir.path() + "/empty.png").c_str()));
  zoServerClientReset();
  zoServerClientSuspend();
  zoServerClientResume();
  EXPECT_EQ(step(), "");
  EXPECT_EQ(zoServerQueueSize(), 0u);
  EXPECT_EQ(drain(peer), frame(std::string("Uone.lua\0return 1\n", 18)) + frame(std::string("Uempty.png\0", 11)) +
                             frame("R") + frame("S") + frame("P"));
}

TEST_F(ToolSide, FileProblemsAreLoggedAndNothingIsQueued) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zoServerClientUpdateFile((dir.path() + "/missing.lua").c_str()));
  EXPECT_FALSE(zoServerClientUpdateFile(dir.path().c_str()));
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Cannot stat " + dir.path() + "/missing.lua: No such file or directory\n" + "Unable to read " +
                     dir.path() + "\n");
  EXPECT_EQ(zoServerQueueSize(), 0u);
}

TEST_F(ToolSide, KeepsLogLinesAndRunsNothingElse) {
  lua_State* before = zoLuaState();
  std::string bytes = frame(std::string("Lfirst\0", 7)) + frame("R") + frame("S") +
                      frame(std::string("Ux.lua\0y", 8)) + frame(std::string("Lsecond\0", 8));
  ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(step(), "");
  EXPECT_EQ(zoLuaState(), before);
  EXPECT_FALSE(zoLuaIsSuspended());
  EXPECT_FALSE(zoFileExists("x.lua"));
  char* line = zoPopClientLog();
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, "first");
  delete[] line;
  line = zoPopClientLog();
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, "second");
  delete[] line;
  EXPECT_EQ(zoPopClientLog(), nullptr);
}

TEST_F(ToolSide, KeepsErrorsInOrderWithTheLogLines) {
  std::string bytes = frame(std::string("Lfirst\0", 7)) + frame(std::string("Emain.lua:1: boom\0stack traceback:\0", 35)) +
                      frame(std::string("Lsecond\0", 8));
  ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(step(), "");
  ZOEngineMessage m;
  ASSERT_TRUE(zoPopEngineMessage(&m));
  EXPECT_FALSE(m.error);
  EXPECT_EQ(m.text, "first");
  // zoPopClientLog takes the log lines and leaves the error in its place.
  char* line = zoPopClientLog();
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, "second");
  delete[] line;
  ASSERT_TRUE(zoPopEngineMessage(&m));
  EXPECT_TRUE(m.error);
  EXPECT_EQ(m.text, "main.lua:1: boom");
  EXPECT_EQ(m.traceback, "stack traceback:");
  EXPECT_FALSE(zoPopEngineMessage(&m));
}

TEST_F(ToolSide, FailureOnTheSecondOfThreeKeepsTheSecondAndThird) {
  // A peer that reads nothing and a short stall timeout: the first command
  // fits in the socket, the second (a large file) cannot be sent whole.
  ZOServerConnection* s = zoServerConnection();
  s->stall_timeout = std::chrono::milliseconds(50);
  std::string big = dir.write("big.png", std::string(8 << 20, 'b'));
  zoServerClientResume();
  ASSERT_TRUE(zoServerClientUpdateFile(big.c_str()));
  zoServerClientReset();
  EXPECT_EQ(step(), "") << "the peer may still read";
  EXPECT_EQ(zoServerQueueSize(), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(step(), "Server connection error: Unable to send entire message.\nRetrying...\n");
  EXPECT_EQ(zoServerQueueSize(), 2u);
  EXPECT_STREQ(zoServerStateStr(), "Initialized") << "the tool starts over";
  std::string got = drain(peer);
  EXPECT_EQ(got.substr(0, 5), frame("P"));
  EXPECT_EQ(got.substr(5, 5), prefix((8 << 20) + 9) + "U");
}

TEST(ToolSideState, UninitializedWithoutConnection) {
  EXPECT_FALSE(zoAmServer());
  EXPECT_STREQ(zoServerStateStr(), "Uninitialized");
  zoServerStep();  // nothing to do
  EXPECT_FALSE(zoServerIsReady());
}

}  // namespace
