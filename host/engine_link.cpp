#include "host/engine_link.h"

#include <chrono>
#include <cstring>
#include <string>

#include "base/file_write.h"
#include "base/resource.h"
#include "base/util.h"
#include "devlink/engine_log_queue.h"
#include "devlink/engine_sync.h"
#include "host/library.h"
#include "host/lua_host.h"

using Clock = std::chrono::steady_clock;

// A wall-clock pause (not the game's clock, which the headless runner
// simulates) between a link that ended and the next announcement.
static constexpr std::chrono::milliseconds kRetryDelay{1000};
static Clock::time_point link_ended;

// As long as the engine's own log lines get.
static void forward_log(const char* line) { zoClientLog(std::string(line, strnlen(line, kZOMaxLogLength)).c_str()); }

void zoDevLinkReportError(const std::string& message, const std::string& traceback) {
  // A zero byte would end the part early on the way: it goes escaped, as
  // the log shows it.
  auto cut = [](const std::string& text) { return zoEscapeZeroBytes(text).substr(0, kZOMaxLogLength); };
  zoClientReportError(cut(message), cut(traceback));
}

void zoDevLinkStart() {
  zo_link_hooks = {zoLuaReset, zoLuaSuspend, zoLuaResume};
  zo_script_log_hook = forward_log;
  // What writes killed half-way left in the game's directory.
  zoRemoveWriteTemporariesIn(zoResourcePath("", ""));
  zoClientInit();
}

void zoDevLinkFrame() {
  if (zoClientIsClosed()) {
    zoClientShutdown();
    link_ended = Clock::now();
  }
  // Without a connection too: what arrived before it ended still runs.
  bool had_link = zoAmClient();
  zoClientStep();
  if (had_link && !zoAmClient()) link_ended = Clock::now();
  if (!zoAmClient() && Clock::now() - link_ended >= kRetryDelay) zoClientInit();
}

void zoDevLinkStop() {
  zoClientDropPending();
  zoClientFlush();
  zoClientShutdown();
  zo_script_log_hook = nullptr;
}
