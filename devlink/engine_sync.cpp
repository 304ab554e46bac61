// The engine's side of the development link: its connection, the commands
// it received (kept across connections, run in order within a frame's
// share of time) and the writer that puts a pushed file in place off the
// frame loop.
#include "devlink/engine_sync.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "base/util.h"
#include "devlink/command_transfer.h"
#include "devlink/engine_log_queue.h"
#include "devlink/engine_side.h"
#include "devlink/sync_names.h"
#include "devlink/synced_file.h"

static ZOClientConnection* client_connection = nullptr;

ZOLinkHooks zo_link_hooks;

static void run_hook(void (*hook)()) {
  if (hook) hook();
}

void ZOCommandResume::doCommand() { run_hook(zo_link_hooks.resume); }
void ZOCommandReset::doCommand() { run_hook(zo_link_hooks.reset); }
void ZOCommandSuspend::doCommand() { run_hook(zo_link_hooks.suspend); }

void ZOCommandUpdateFile::doCommand() {
  const std::string refused = zoArchiveRefusalLine(path);
  zoLog("%s", refused.empty() ? zoWriteSyncedFile(zoSyncedGameDir(), path, data).c_str() : refused.c_str());
}

// The commands the engine acts on: it has nobody to read log lines sent to
// it.
static bool engine_accepts(ZOCommandOpcode op) { return op != ZO_COMMAND_LOG && op != ZO_COMMAND_ERROR; }

// The engine side's commands that arrived and have not run yet, oldest
// first. They outlive the connection that brought them: a file and the
// reset after it take effect even if the tool goes away meanwhile.
static ZOCommandQueue client_received;
static size_t client_received_bytes = 0;  // the file bytes among them
// The file of the command at the head of client_received while it is
// written off the frame loop (a full disk or a slow one must not stop the
// game); only one at a time, so that commands keep their order.
static std::future<std::string> client_file_write;

// Enough commands to keep a frame busy; more wait in the socket (the peer
// then waits too).
constexpr size_t kMaxReceivedCommands = 64;
// What the received commands may take of one frame; a reset counts as one.
constexpr std::chrono::microseconds kRunBudget{2000};

static size_t command_bytes(const ZOCommand* command) {
  return command->opcode == ZO_COMMAND_UPDATE_FILE ? static_cast<const ZOCommandUpdateFile*>(command)->data.size()
                                                   : 0;
}

static void pop_received() {
  client_received_bytes -= command_bytes(client_received.front().get());
  client_received.pop_front();
}

static bool take_received(std::unique_ptr<ZOCommand> command) {
  // A reset right behind one that has not run yet would only start the
  // same game again.
  if (command->opcode == ZO_COMMAND_RESET && !client_received.empty() &&
      client_received.back()->opcode == ZO_COMMAND_RESET)
    return true;
  client_received_bytes += command_bytes(command.get());
  client_received.push_back(std::move(command));
  return client_received.size() < kMaxReceivedCommands && client_received_bytes < kZOMaxMessageLength;
}

// Runs the received commands in order while the frame's share lasts: a
// file is handed to a writer and the commands after it wait until it is in
// place; one reset a step, and the resets queued right behind it, which
// would only start the same game again, go with it.
static void run_received() {
  auto start = std::chrono::steady_clock::now();
  bool reset_done = false;
  while (!client_received.empty()) {
    ZOCommand* head = client_received.front().get();
    if (head->opcode == ZO_COMMAND_UPDATE_FILE) {
      auto* update = static_cast<ZOCommandUpdateFile*>(head);
      if (!client_file_write.valid()) {
        if (zoSyncRefusal(update->path)) {
          zoLog("%s", zoSyncRefusalLine(update->path).c_str());
          pop_received();
          continue;
        }
        const std::string refused = zoArchiveRefusalLine(update->path);
        if (!refused.empty()) {
          zoLog("%s", refused.c_str());
          pop_received();
          continue;
        }
        // The bytes move to the writer.
        client_received_bytes -= update->data.size();
        client_file_write = std::async(std::launch::async, zoWriteSyncedFile, zoSyncedGameDir(), update->path,
                                       std::move(update->data));
        update->data.clear();
      }
      if (client_file_write.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
      zoLog("%s", client_file_write.get().c_str());
    } else if (head->opcode == ZO_COMMAND_RESET) {
      if (reset_done) return;
      reset_done = true;
      pop_received();
      while (!client_received.empty() && client_received.front()->opcode == ZO_COMMAND_RESET) pop_received();
      run_hook(zo_link_hooks.reset);
      continue;
    } else {
      head->doCommand();
    }
    pop_received();
    if (std::chrono::steady_clock::now() - start >= kRunBudget) return;
  }
}

ZOClientConnection* zoClientInit() {
  if (!client_connection) client_connection = new ZOClientConnection;
  return client_connection;
}

// Said once per process: the engine retries every second, and a machine
// without a network stays without one.
static void report_announce_error(const ZOClientConnection& c) {
  static bool reported = false;
  if (reported || c.announce_error.empty()) return;
  reported = true;
  fprintf(stderr,
          "Development link: cannot announce the engine on the network (%s); it listens on TCP port %d, "
          "for kelvane-push --address HOST\n",
          c.announce_error.c_str(), kZOLinkPort);
}

void zoClientStep() {
  ZOClientConnection* c = client_connection;
  if (c && !c->isReady() && !c->isError()) {
    c->connectStep();
    report_announce_error(*c);
    c = nullptr;
  }
  if (c && c->isReady()) {
    if (client_received.size() < kMaxReceivedCommands && client_received_bytes < kZOMaxMessageLength)
      zoReceiveCommands(c, engine_accepts, take_received);
    else
      c->holdReceive();
  }
  run_received();
  // A reset may have logged lines: they go in this step too.
  if (c) zoSendLogQueue(c, kZOLinkBytesPerStep);
  if (!c || !c->isError()) return;
  fprintf(stderr, "Client connection error: %s\n", c->error_msg.c_str());
  zoClientShutdown();
}

size_t zoClientPendingCommands() { return client_received.size(); }

void zoClientDropPending() {
  if (client_file_write.valid()) {
    zoLog("%s", client_file_write.get().c_str());
    pop_received();
  }
  client_received.clear();
  client_received_bytes = 0;
}

void zoClientShutdown() {
  if (!client_connection) return;
  client_connection->closeClient();
  delete client_connection;
  client_connection = nullptr;
  zoLogQueueConnectionClosed();
}

bool zoAmClient() { return client_connection != nullptr; }
bool zoClientIsTryingToConnect() { return client_connection && client_connection->isTryingToConnect(); }
bool zoClientIsReady() { return client_connection && client_connection->isReady(); }
bool zoClientIsClosed() { return client_connection && client_connection->state == ZO_CLIENT_CLOSED; }

void zoClientFlush(std::chrono::milliseconds patience) {
  ZOClientConnection* c = client_connection;
  auto last_progress = std::chrono::steady_clock::now();
  while (c && c->isReady() && (c->unsent() > 0 || zoLogQueueSize() > 0)) {
    size_t before = c->unsent() + zoLogQueueSize();
    zoSendLogQueue(c, SIZE_MAX);
    auto now = std::chrono::steady_clock::now();
    if (c->unsent() + zoLogQueueSize() != before) last_progress = now;
    if (c->unsent() == 0 && zoLogQueueSize() == 0) break;
    auto left = patience - (now - last_progress);
    if (left <= left.zero()) break;
    pollfd p{c->fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
  }
}
