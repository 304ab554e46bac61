// Moving commands between a side's queue and its connection, the same for
// the engine's end (ZOClientConnection) and the tool's (ZOServerConnection):
// queued commands go out whole, oldest first, within a byte budget, and
// received ones come in within the step's budgets.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include "devlink/command.h"
#include "devlink/link_socket.h"

using ZOCommandQueue = std::deque<std::unique_ptr<ZOCommand>>;

// Moves the queued commands to the connection, oldest first, within
// `budget` bytes. A command leaves the queue once its last byte went out;
// until then it is `*head_in_flight`, and a connection that fails first
// leaves it at the head of the queue, to go whole over the next one.
// `queued_bytes`, when given, counts the text of the log lines queued.
template <class Connection>
void zoSendQueue(Connection* c, ZOCommandQueue* queue, bool* head_in_flight, size_t budget,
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
void zoReceiveCommands(Connection* c, bool (*accepts)(ZOCommandOpcode), Take take) {
  c->recv_budget = kZOLinkBytesPerStep;
  char* payload;
  int length;
  for (int n = 0; n < kZOLinkMessagesPerStep && c->isReady() && c->recvMsg(&payload, &length); ++n) {
    std::unique_ptr<ZOCommand> command(decode_command(payload, length));
    delete[] payload;
    if (command && accepts(command->opcode) && !take(std::move(command))) break;
  }
}
