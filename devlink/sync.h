// The two sides of the development link, each driven by repeated steps from
// its owner's loop. The engine side (client) receives files, resets,
// suspends and resumes and sends log lines; the tool side (server) sends
// those commands and collects the engine's log lines.
//
//   engine:  zoClientInit();  every frame: zoClientStep();  zoClientLog(line);
//   tool:    zoServerInit();  loop: zoServerStep(); zoServerClientUpdateFile(path);
//            zoServerClientReset(); while (char* l = zoPopClientLog()) { ...; delete[] l; }
#pragma once

#include <cstddef>

class ZOClientConnection;
class ZOServerConnection;

// Engine side. The queue of outgoing log lines outlives connections.
ZOClientConnection* zoClientInit();  // creates the connection if there is none
// Advances the connection, runs the commands that arrived (every one but
// log), sends the queued log lines. A failed connection is reported on
// standard error and destroyed; nothing reconnects until zoClientInit.
void zoClientStep();
void zoClientShutdown();
bool zoAmClient();
bool zoClientIsTryingToConnect();
bool zoClientIsReady();
bool zoClientIsClosed();  // it exists and gave up waiting for a tool
// Queues a copy of `text`. While no tool takes them, only the newest
// kZOMaxQueuedLogs lines are kept.
void zoClientLog(const char* text);
// Sends what is queued if the connection is ready; receives nothing.
void zoClientFlush();
constexpr size_t kZOMaxQueuedLogs = 1000;

// Tool side. A failed connection is reported and started again.
ZOServerConnection* zoServerInit();
// Advances the connection, keeps the log lines that arrived (every other
// command is dropped), sends the queued commands.
void zoServerStep();
void zoServerShutdown();
bool zoAmServer();
bool zoServerIsReady();
const char* zoServerStateStr();
ZOServerConnection* zoServerConnection();  // may be null
// Reads the file and queues it under the part of `path` after its last "/".
// Problems are logged; returns whether the file was queued.
bool zoServerClientUpdateFile(const char* path);
void zoServerClientReset();
void zoServerClientSuspend();
void zoServerClientResume();
size_t zoServerQueueSize();
// The oldest log line received from the engine (release with delete[]), or null.
char* zoPopClientLog();
