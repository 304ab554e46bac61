// The developer tool's side of the development link: its connection, the
// commands it queues for the engine and the messages the engine sent.
#include "devlink/tool_sync.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "base/util.h"
#include "devlink/command_transfer.h"
#include "devlink/tool_side.h"

static ZOServerConnection* server_connection = nullptr;
// Kept apart from the connection, so commands can be queued before an engine is found and those
// still waiting outlive a reconnect.
static ZOCommandQueue server_command_queue;
// What the engine sent, oldest first.
static std::deque<ZOEngineMessage> client_logs;

void ZOCommandLog::doCommand() { client_logs.push_back(ZOEngineMessage{false, msg, ""}); }
void ZOCommandError::doCommand() { client_logs.push_back(ZOEngineMessage{true, message, traceback}); }

// The commands the tool acts on: it has no script host to reset.
static bool tool_accepts(ZOCommandOpcode op) { return op == ZO_COMMAND_LOG || op == ZO_COMMAND_ERROR; }

// Where the tool connects without waiting for an announcement, when set.
static bool server_direct = false;
static sockaddr_in server_direct_address{};

// The address is copied, so the caller's need not live on. A connection that already exists keeps
// the way it was made with; the change shows at the next one zoServerInit creates.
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

// Carried from step to step for zoSendQueue. It belongs to the current connection, so
// zoServerShutdown clears it while the queue itself stays.
static bool server_head_in_flight = false;

void zoServerStep() {
  ZOServerConnection* c = server_connection;
  if (!c) return;
  // Connecting takes the whole step. A connection in error is let through, so that one that failed
  // in connectStep is reported and replaced by the next zoServerStep.
  if (!c->isReady() && !c->isError()) {
    c->connectStep();
    return;
  }
  zoReceiveCommands(c, tool_accepts, [](std::unique_ptr<ZOCommand> command) {
    command->doCommand();
    return true;
  });
  zoSendQueue(c, &server_command_queue, &server_head_in_flight, SIZE_MAX);
  if (!c->isError()) return;
  // The message is read before zoServerShutdown deletes the connection; c must not be used after
  // that. The new connection starts from its first state at the next step.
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
  // The name, two more bytes and the contents must fit into kZOMaxMessageLength together: an
  // 8-byte name leaves that limit less 10 for the file. The name's size is cast to a signed type
  // so that the subtraction cannot wrap around.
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
  // An empty file skips the read and is still queued, since 0 bytes got equals 0 wanted. A file
  // that became shorter since stat is refused below rather than sent with zeros at its end; bytes
  // added since then are not read.
  size_t got = data.empty() ? 0 : fread(&data[0], 1, data.size(), f);
  fclose(f);
  if (got < data.size()) {
    zoLog("Unable to read %s", path);
    return false;
  }
  // The contents are held in memory from here on, so later edits need another push. Pushing the
  // same file twice queues it twice.
  server_command_queue.push_back(std::make_unique<ZOCommandUpdateFile>(name, std::move(data)));
  return true;
}

void zoServerClientReset() { server_command_queue.push_back(std::make_unique<ZOCommandReset>()); }
void zoServerClientSuspend() { server_command_queue.push_back(std::make_unique<ZOCommandSuspend>()); }
void zoServerClientResume() { server_command_queue.push_back(std::make_unique<ZOCommandResume>()); }
size_t zoServerQueueSize() { return server_command_queue.size(); }

// When nothing is left, *out is not touched.
bool zoPopEngineMessage(ZOEngineMessage* out) {
  if (client_logs.empty()) return false;
  *out = std::move(client_logs.front());
  client_logs.pop_front();
  return true;
}

char* zoPopClientLog() {
  // Errors are stepped over and keep their place: with an error followed by line A, this returns A
  // and the error is still the oldest message.
  auto it = client_logs.begin();
  while (it != client_logs.end() && it->error) ++it;
  if (it == client_logs.end()) return nullptr;
  const std::string& text = it->text;
  // The extra byte holds the terminating zero, which the copy below includes.
  char* copy = new char[text.size() + 1];
  memcpy(copy, text.c_str(), text.size() + 1);
  client_logs.erase(it);
  return copy;
}
