// The engine's outgoing queue over the development link: log lines and the
// script error that stopped the game, kept across connections and trimmed
// while no tool takes them.
//
//   zoClientLog(line);                      // any time, connected or not
//   zoSendLogQueue(connection, budget);     // the engine side's step
#pragma once

#include <cstddef>
#include <string>

class ZOClientConnection;

// Queues a copy of `text`. While the tool takes none, only the newest
// kZOMaxQueuedLogs lines, and kZOMaxQueuedLogBytes bytes of them, are kept.
void zoClientLog(const char* text);
constexpr size_t kZOMaxQueuedLogs = 1000;
constexpr size_t kZOMaxQueuedLogBytes = 4 << 20;
// Queues a script error that stopped the game, behind the log lines queued
// before it. Trimming the log lines never drops it; a newer error replaces
// one that has not begun to go out.
void zoClientReportError(const std::string& message, const std::string& traceback);

// For the engine side (devlink/engine_sync.cpp): sends what is queued over
// `c` within `budget` bytes (zoSendQueue); how many commands are queued; and
// that the connection went away, so the command that was going out goes
// whole over the next one.
void zoSendLogQueue(ZOClientConnection* c, size_t budget);
size_t zoLogQueueSize();
void zoLogQueueConnectionClosed();
