// The engine's outgoing queue of log lines and script errors, and how it
// is trimmed while no tool takes them.
#include "devlink/engine_log_queue.h"

#include <cstring>

#include "devlink/command_transfer.h"
#include "devlink/engine_side.h"

// The commands waiting to go out, oldest first; the head is partly sent
// while `head_in_flight`. `queued_log_bytes` counts the text of the log
// lines among them.
static ZOCommandQueue client_command_queue;
static bool client_head_in_flight = false;
static size_t client_queued_log_bytes = 0;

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

void zoSendLogQueue(ZOClientConnection* c, size_t budget) {
  zoSendQueue(c, &client_command_queue, &client_head_in_flight, budget, &client_queued_log_bytes);
}

size_t zoLogQueueSize() { return client_command_queue.size(); }

void zoLogQueueConnectionClosed() { client_head_in_flight = false; }
