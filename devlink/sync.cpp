#include "devlink/sync.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "base/file_write.h"
#include "base/game_files.h"
#include "base/resource.h"
#include "base/util.h"
#include "devlink/engine_side.h"
#include "devlink/command.h"
#include "devlink/link_socket.h"
#include "devlink/tool_side.h"

using ZOCommandQueue = std::deque<std::unique_ptr<ZOCommand>>;

static ZOClientConnection* client_connection = nullptr;
static ZOCommandQueue client_command_queue;
static std::deque<ZOEngineMessage> client_logs;
static ZOServerConnection* server_connection = nullptr;
static ZOCommandQueue server_command_queue;

void ZOCommandLog::doCommand() { client_logs.push_back(ZOEngineMessage{false, msg, ""}); }
void ZOCommandError::doCommand() { client_logs.push_back(ZOEngineMessage{true, message, traceback}); }
ZOLinkHooks zo_link_hooks;

static void run_hook(void (*hook)()) {
  if (hook) hook();
}

void ZOCommandResume::doCommand() { run_hook(zo_link_hooks.resume); }
void ZOCommandReset::doCommand() { run_hook(zo_link_hooks.reset); }
void ZOCommandSuspend::doCommand() { run_hook(zo_link_hooks.suspend); }

// A received name as it can be shown safely on a terminal.
static std::string printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

// Why `name` is not written, or null when it may be.
static const char* refusal(const std::string& name) {
  if (!zoIsPlainFileName(name)) return "not a plain file name";
  if (!zoIsGameFileName(name)) return "only game files";
  return nullptr;
}

static std::string refusal_line(const std::string& name) {
  std::string shown = printable(name);
  if (zoIsPlainFileName(name)) {
    return "Refusing to sync '" + shown + "': only game files (" + kZOGameFileExtensions + ") are synced";
  }
  return "Refusing to sync '" + shown + "': not a plain file name";
}

std::string zoWriteSyncedFile(const std::string& dir, const std::string& name, const std::string& data) {
  if (refusal(name)) return refusal_line(name);
  std::string shown = printable(name);
  std::string target = dir + "/" + name;
  // Never through a symbolic link; and the file's own permissions carry
  // over, but not set-user-ID, set-group-ID or sticky bits, which a write of
  // new bytes from elsewhere clears too.
  struct stat old;
  bool exists = lstat(target.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) return "Unable to open " + shown + " for writing: " + strerror(ELOOP);
  int mode = exists && S_ISREG(old.st_mode) ? static_cast<int>(old.st_mode & 0777) : kZONewFileMode;
  ZOFileWrite w = zoWriteFileWhole(target, data.data(), data.size(), mode);
  if (w.ok()) return "Synced " + shown;
  if (strcmp(w.step, "opening") == 0) return "Unable to open " + shown + " for writing: " + strerror(w.error);
  return "Unable to write to " + shown + ": " + strerror(w.error);
}

// The game's directory, where synced files go.
static std::string game_dir() {
  std::string dir = zoResourcePath("", "");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "." : dir;
}

// An archive game cannot take a file: the refusal's line, else "".
static std::string archive_refusal(const std::string& name) {
  if (!zoGameIsArchive()) return "";
  return "Refusing to sync '" + printable(name) + "': the game runs from the archive " + game_dir() +
         ", which is never written; run it from its folder to push files into it";
}

void ZOCommandUpdateFile::doCommand() {
  const std::string refused = archive_refusal(path);
  zoLog("%s", refused.empty() ? zoWriteSyncedFile(game_dir(), path, data).c_str() : refused.c_str());
}

// The commands each side acts on: a tool has no script host to reset, and
// an engine has nobody to read log lines sent to it.
static bool engine_accepts(ZOCommandOpcode op) { return op != ZO_COMMAND_LOG && op != ZO_COMMAND_ERROR; }
static bool tool_accepts(ZOCommandOpcode op) { return op == ZO_COMMAND_LOG || op == ZO_COMMAND_ERROR; }

// Moves the queued commands to the connection, oldest first, within
// `budget` bytes. A command leaves the queue once its last byte went out;
// until then it is `*head_in_flight`, and a connection that fails first
// leaves it at the head of the queue, to go whole over the next one.
// `queued_bytes`, when given, counts the text of the log lines queued.
template <class Connection>
static void send_queue(Connection* c, ZOCommandQueue* queue, bool* head_in_flight, size_t budget,
                       size_t* queued_bytes = nullptr) {
  while (c->isReady()) {
    c->flush(&budget);
    if (!c->isReady() || c->unsent() > 0) return;
    if (*head_in_flight) {
      if (queued_bytes && queue->front()->opcode == ZO_COMMAND_LOG)
        *queued_bytes -= static_cast<ZOCommandLog*>(queue->front().get())->msg.size();
      queue->pop_front();
      *head_in_flight = false;
    }
    if (queue->empty() || budget == 0) return;
    int length;
    char* payload = encode_command(queue->front().get(), &length);
    c->queueMsg(payload, length);
    delete[] payload;
    *head_in_flight = true;
  }
}

// Receives within the step's budgets; `take` gets each command that decodes
// and the side accepts, and says whether the step may receive more.
template <class Connection, class Take>
static void receive(Connection* c, bool (*accepts)(ZOCommandOpcode), Take take) {
  c->recv_budget = kZOLinkBytesPerStep;
  char* payload;
  int length;
  for (int n = 0; n < kZOLinkMessagesPerStep && c->isReady() && c->recvMsg(&payload, &length); ++n) {
    std::unique_ptr<ZOCommand> command(decode_command(payload, length));
    delete[] payload;
    if (command && accepts(command->opcode) && !take(std::move(command))) break;
  }
}

// The engine side's commands that arrived and have not run yet, oldest
// first. They outlive the connection that brought them: a file and the
// reset after it take effect even if the tool goes away meanwhile.
static ZOCommandQueue client_received;
static size_t client_received_bytes = 0;  // the file bytes among them
// The file of the command at the head of client_received while it is
// written off the frame loop (a full disk or a slow one must not stop the
// game); only one at a time, so that commands keep their order.
static std::future<std::string> client_file_write;
static bool client_head_in_flight = false;
static size_t client_queued_log_bytes = 0;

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
        if (refusal(update->path)) {
          zoLog("%s", refusal_line(update->path).c_str());
          pop_received();
          continue;
        }
        const std::string refused = archive_refusal(update->path);
        if (!refused.empty()) {
          zoLog("%s", refused.c_str());
          pop_received();
          continue;
        }
        // The bytes move to the writer.
        client_received_bytes -= update->data.size();
        client_file_write = std::async(std::launch::async, zoWriteSyncedFile, game_dir(), update->path,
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
      receive(c, engine_accepts, take_received);
    else
      c->holdReceive();
  }
  run_received();
  // A reset may have logged lines: they go in this step too.
  if (c) send_queue(c, &client_command_queue, &client_head_in_flight, kZOLinkBytesPerStep, &client_queued_log_bytes);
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
  client_head_in_flight = false;
}

bool zoAmClient() { return client_connection != nullptr; }
bool zoClientIsTryingToConnect() { return client_connection && client_connection->isTryingToConnect(); }
bool zoClientIsReady() { return client_connection && client_connection->isReady(); }
bool zoClientIsClosed() { return client_connection && client_connection->state == ZO_CLIENT_CLOSED; }

// Removes the oldest queued command of kind `op` that has not begun to go
// out; false when there is none.
static bool drop_oldest_queued(ZOCommandOpcode op) {
  auto first = client_command_queue.begin() + (client_head_in_flight ? 1 : 0);
  for (auto it = first; it != client_command_queue.end(); ++it) {
    if ((*it)->opcode != op) continue;
    if (op == ZO_COMMAND_LOG) client_queued_log_bytes -= static_cast<ZOCommandLog*>(it->get())->msg.size();
    client_command_queue.erase(it);
    return true;
  }
  return false;
}

void zoClientLog(const char* text) {
  size_t length = strlen(text);
  // The oldest lines go first; not one that is partly sent, nor an error.
  size_t first = client_head_in_flight ? 1 : 0;
  while (client_command_queue.size() > first &&
         (client_command_queue.size() >= kZOMaxQueuedLogs + first ||
          client_queued_log_bytes + length > kZOMaxQueuedLogBytes) &&
         drop_oldest_queued(ZO_COMMAND_LOG)) {
  }
  client_queued_log_bytes += length;
  client_command_queue.push_back(std::make_unique<ZOCommandLog>(text));
}

void zoClientReportError(const std::string& message, const std::string& traceback) {
  while (drop_oldest_queued(ZO_COMMAND_ERROR)) {
  }
  client_command_queue.push_back(std::make_unique<ZOCommandError>(message, traceback));
}

void zoClientFlush(std::chrono::milliseconds patience) {
  ZOClientConnection* c = client_connection;
  auto last_progress = std::chrono::steady_clock::now();
  while (c && c->isReady() && (c->unsent() > 0 || !client_command_queue.empty())) {
    size_t before = c->unsent() + client_command_queue.size();
    send_queue(c, &client_command_queue, &client_head_in_flight, SIZE_MAX, &client_queued_log_bytes);
    auto now = std::chrono::steady_clock::now();
    if (c->unsent() + client_command_queue.size() != before) last_progress = now;
    if (c->unsent() == 0 && client_command_queue.empty()) break;
    auto left = patience - (now - last_progress);
    if (left <= left.zero()) break;
    pollfd p{c->fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
  }
}

// Where the tool connects without waiting for an announcement, when set.
static bool server_direct = false;
static sockaddr_in server_direct_address{};

void zoServerSetDirectAddress(const sockaddr_in* address) {
  server_direct = address != nullptr;
  if (address) server_direct_address = *address;
}

ZOServerConnection* zoServerInit() {
  if (!server_connection) {
    server_connection = new ZOServerConnection;
    server_connection->direct = server_direct;
    if (server_direct) server_connection->client_addr = server_direct_address;
  }
  return server_connection;
}

static bool server_head_in_flight = false;

void zoServerStep() {
  ZOServerConnection* c = server_connection;
  if (!c) return;
  if (!c->isReady() && !c->isError()) {
    c->connectStep();
    return;
  }
  receive(c, tool_accepts, [](std::unique_ptr<ZOCommand> command) {
    command->doCommand();
    return true;
  });
  send_queue(c, &server_command_queue, &server_head_in_flight, SIZE_MAX);
  if (!c->isError()) return;
  fprintf(stderr, "Server connection error: %s\n", c->error_msg.c_str());
  fputs("Retrying...\n", stderr);
  zoServerShutdown();
  zoServerInit();
}

void zoServerShutdown() {
  if (!server_connection) return;
  server_connection->closeServer();
  delete server_connection;
  server_connection = nullptr;
  server_head_in_flight = false;
}

bool zoAmServer() { return server_connection != nullptr; }
bool zoServerIsReady() { return server_connection && server_connection->isReady(); }
const char* zoServerStateStr() { return server_connection ? server_connection->stateStr() : "Uninitialized"; }
ZOServerConnection* zoServerConnection() { return server_connection; }

bool zoServerClientUpdateFile(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    zoLog("Cannot stat %s: %s", path, strerror(errno));
    return false;
  }
  const char* slash = strrchr(path, '/');
  std::string name = slash ? slash + 1 : path;
  if (st.st_size > kZOMaxMessageLength - static_cast<long long>(name.size()) - 2) {
    zoLog("%s is too large to push (%lld bytes; at most %d)", path, static_cast<long long>(st.st_size),
          kZOMaxMessageLength);
    return false;
  }
  FILE* f = fopen(path, "r");
  if (!f) {
    zoLog("Unable to open %s for reading: %s", path, strerror(errno));
    return false;
  }
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t got = data.empty() ? 0 : fread(&data[0], 1, data.size(), f);
  fclose(f);
  if (got < data.size()) {
    zoLog("Unable to read %s", path);
    return false;
  }
  server_command_queue.push_back(std::make_unique<ZOCommandUpdateFile>(name, std::move(data)));
  return true;
}

void zoServerClientReset() { server_command_queue.push_back(std::make_unique<ZOCommandReset>()); }
void zoServerClientSuspend() { server_command_queue.push_back(std::make_unique<ZOCommandSuspend>()); }
void zoServerClientResume() { server_command_queue.push_back(std::make_unique<ZOCommandResume>()); }
size_t zoServerQueueSize() { return server_command_queue.size(); }

bool zoPopEngineMessage(ZOEngineMessage* out) {
  if (client_logs.empty()) return false;
  *out = std::move(client_logs.front());
  client_logs.pop_front();
  return true;
}

char* zoPopClientLog() {
  auto it = client_logs.begin();
  while (it != client_logs.end() && it->error) ++it;
  if (it == client_logs.end()) return nullptr;
  const std::string& text = it->text;
  char* copy = new char[text.size() + 1];
  memcpy(copy, text.c_str(), text.size() + 1);
  client_logs.erase(it);
  return copy;
}
