#include "devlink/sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "devlink/client_connection.h"
#include "devlink/command.h"
#include "devlink/link_socket.h"
#include "devlink/server_connection.h"
#include "host/lua_host.h"
#include "host/resource.h"
#include "host/util.h"

using ZOCommandQueue = std::deque<std::unique_ptr<ZOCommand>>;

static ZOClientConnection* client_connection = nullptr;
static ZOCommandQueue client_command_queue;
static std::deque<std::string> client_logs;
static ZOServerConnection* server_connection = nullptr;
static ZOCommandQueue server_command_queue;

void ZOCommandLog::doCommand() { client_logs.push_back(msg); }
void ZOCommandResume::doCommand() { zoLuaResume(); }
void ZOCommandReset::doCommand() { zoLuaReset(); }
void ZOCommandSuspend::doCommand() { zoLuaSuspend(); }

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

void ZOCommandUpdateFile::doCommand() {
  std::string shown = printable(path);
  if (!zoIsPlainFileName(path)) {
    zoLog("Refusing to sync '%s': not a plain file name", shown.c_str());
    return;
  }
  if (!zoIsGameFileName(path)) {
    zoLog("Refusing to sync '%s': only game files (%s) are synced", shown.c_str(),
          kZOGameFileExtensions);
    return;
  }
  // Into the game's directory; never through a symbolic link.
  std::string target = zoResourcePath(path.c_str(), "");
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    zoLog("Unable to open %s for writing: %s", shown.c_str(), strerror(errno));
    return;
  }
  size_t written = 0;
  int error = 0;
  while (written < data.size()) {
    ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0)
    zoLog("Unable to write to %s: %s", shown.c_str(), strerror(error));
  else
    zoLog("Synced %s", shown.c_str());
}

// The commands each side acts on: a tool has no script host to reset, and
// an engine has nobody to read log lines sent to it.
static bool engine_accepts(ZOCommandOpcode op) { return op != ZO_COMMAND_LOG; }
static bool tool_accepts(ZOCommandOpcode op) { return op == ZO_COMMAND_LOG; }

// Sends the queued commands, oldest first, while the connection stays
// ready; a command whose sending failed stays at the head of the queue.
template <class Connection>
static void send_queue(Connection* c, ZOCommandQueue* queue) {
  while (c->isReady() && !queue->empty()) {
    int length;
    char* payload = encode_command(queue->front().get(), &length);
    c->sendMsg(payload, length);
    delete[] payload;
    if (!c->isError()) queue->pop_front();
  }
}

// Steps 1 to 4 of either side; returns whether the connection is in error.
template <class Connection>
static bool step(Connection* c, ZOCommandQueue* queue, bool (*accepts)(ZOCommandOpcode)) {
  if (!c) return false;
  if (!c->isReady() && !c->isError()) {
    c->connectStep();
    return false;
  }
  char* payload;
  int length;
  while (c->isReady() && c->recvMsg(&payload, &length)) {
    std::unique_ptr<ZOCommand> command(decode_command(payload, length));
    delete[] payload;
    if (command && accepts(command->opcode)) command->doCommand();
  }
  send_queue(c, queue);
  return c->isError();
}

ZOClientConnection* zoClientInit() {
  if (!client_connection) client_connection = new ZOClientConnection;
  return client_connection;
}

void zoClientStep() {
  if (!step(client_connection, &client_command_queue, engine_accepts)) return;
  fprintf(stderr, "Client connection error: %s\n", client_connection->error_msg.c_str());
  zoClientShutdown();
}

void zoClientShutdown() {
  if (!client_connection) return;
  client_connection->closeClient();
  delete client_connection;
  client_connection = nullptr;
}

bool zoAmClient() { return client_connection != nullptr; }
bool zoClientIsTryingToConnect() { return client_connection && client_connection->isTryingToConnect(); }
bool zoClientIsReady() { return client_connection && client_connection->isReady(); }
bool zoClientIsClosed() { return client_connection && client_connection->state == ZO_CLIENT_CLOSED; }

void zoClientLog(const char* text) {
  while (client_command_queue.size() >= kZOMaxQueuedLogs) client_command_queue.pop_front();
  client_command_queue.push_back(std::make_unique<ZOCommandLog>(text));
}

void zoClientFlush() {
  if (client_connection) send_queue(client_connection, &client_command_queue);
}

ZOServerConnection* zoServerInit() {
  if (!server_connection) server_connection = new ZOServerConnection;
  return server_connection;
}

void zoServerStep() {
  if (!step(server_connection, &server_command_queue, tool_accepts)) return;
  fprintf(stderr, "Server connection error: %s\n", server_connection->error_msg.c_str());
  fputs("Retrying...\n", stderr);
  zoServerShutdown();
  zoServerInit();
}

void zoServerShutdown() {
  if (!server_connection) return;
  server_connection->closeServer();
  delete server_connection;
  server_connection = nullptr;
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

char* zoPopClientLog() {
  if (client_logs.empty()) return nullptr;
  const std::string& text = client_logs.front();
  char* copy = new char[text.size() + 1];
  memcpy(copy, text.c_str(), text.size() + 1);
  client_logs.pop_front();
  return copy;
}
