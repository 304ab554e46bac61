// kelvane-push [--address HOST[:PORT]] GAME_DIR: the development tool. It
// waits for an engine started with --dev-link to announce itself on the
// local network (or, given an address, connects to the engine there),
// and from then on pushes every game file of GAME_DIR that changes, resets
// the engine after each batch, and prints the engine's log lines and the
// script errors that stop its game. Ctrl+C stops it.
#include <arpa/inet.h>
#include <netdb.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/command_line.h"
#include "devlink/command.h"
#include "devlink/file_watch.h"
#include "devlink/link_socket.h"
#include "devlink/tool_side.h"
#include "devlink/tool_sync.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the directory is looked at, and how long one turn of the loop
// sleeps (short enough to catch an engine during its few listening frames).
constexpr std::chrono::milliseconds kScanInterval{200};
constexpr useconds_t kTurnMicroseconds = 5000;

const ZOTool kTool = {
    "kelvane-push",
    "usage: kelvane-push [--address HOST[:PORT]] GAME_DIR\n",
    "Waits for an engine started with --dev-link to announce itself on the local\n"
    "network, connects to it, and from then on sends every game file of GAME_DIR\n"
    "that changes and resets the engine after each batch. It prints the engine's\n"
    "log lines and the script errors that stop its game. Ctrl+C stops it.\n",
    "  --address HOST[:PORT]\n"
    "                   connect to the engine at HOST (an IPv4 address or a name;\n"
    "                   PORT defaults to 14091) instead of waiting for its\n"
    "                   announcement: for a machine with loopback only\n"
    "                   (--address 127.0.0.1) or a network without broadcasts\n"};

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

// No SA_RESTART: a blocking connect or write returns at once on Ctrl+C.
void install_stop_handlers() {
  struct sigaction sa {};
  sa.sa_handler = request_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// A script error as the engine logged it, under a line that says what it
// means here.
void print_error(const ZOEngineMessage& error) {
  printf("Script error: the game stopped and waits for the next push.\n%s\n", error.text.c_str());
  if (!error.traceback.empty()) printf("%s\n", error.traceback.c_str());
}

// The engine's address, when given: no announcement is waited for.
bool direct = false;
sockaddr_in direct_address{};

void say_waiting() {
  if (!direct) {
    printf("Waiting for an engine started with --dev-link (UDP port %d)...\n", kZOLinkPort);
    return;
  }
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &direct_address.sin_addr, text, sizeof text);
  printf("Waiting for an engine started with --dev-link at %s:%d...\n", text, ntohs(direct_address.sin_port));
}

// HOST[:PORT] into an IPv4 address, resolving a name (the tool may wait for
// that; the engine never resolves anything). Exits with a usage error.
sockaddr_in parse_address(const std::string& text) {
  std::string host = text;
  long port = kZOLinkPort;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    port = digits.empty() ? 0 : strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || port < 1 || port > 65535)
      zoUsageError(kTool, "bad port '" + digits + "' in --address " + text + " (1 to 65535)");
  }
  if (host.empty()) zoUsageError(kTool, "no host in --address " + text);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0 || !found)
    zoUsageError(kTool, "cannot find the IPv4 address of '" + host + "': " + gai_strerror(status));
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Queues every pending file and a reset; returns how many files were queued.
int push(const std::string& dir, std::set<std::string>* pending) {
  std::string names;
  int count = 0;
  for (const std::string& name : *pending) {
    if (!zoServerClientUpdateFile((dir + "/" + name).c_str())) continue;
    names += " " + name;
    ++count;
  }
  pending->clear();
  if (count == 0) return 0;
  zoServerClientReset();
  printf("Pushed %d file%s:%s; the engine resets.\n", count, count == 1 ? "" : "s", names.c_str());
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--address") {
      if (i + 1 >= argc) zoUsageError(kTool, "--address needs HOST[:PORT]");
      direct_address = parse_address(argv[++i]);
      direct = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      zoStandardOption(kTool, arg);
      zoUsageError(kTool, "unknown option " + arg);
    }
    if (!dir.empty()) zoUsageError(kTool, "one GAME_DIR only");
    dir = arg;
  }
  if (dir.empty()) zoUsageError(kTool, "no GAME_DIR given");
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) zoUsageError(kTool, dir + " is not a directory");
  install_stop_handlers();

  ZOFileWatch watch(dir);
  std::set<std::string> pending;
  printf("Watching %s for changed game files (%s).\n", dir.c_str(), kZOGameFileExtensions);
  say_waiting();
  if (direct) zoServerSetDirectAddress(&direct_address);
  zoServerInit();
  bool connected = false;
  Clock::time_point next_scan = Clock::now() + kScanInterval;
  while (!stop_requested) {
    zoServerStep();
    ZOEngineMessage message;
    while (zoPopEngineMessage(&message)) {
      if (message.error)
        print_error(message);
      else
        printf("engine: %s\n", message.text.c_str());
    }
    if (zoServerIsReady() != connected) {
      connected = zoServerIsReady();
      if (connected) {
        char address[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &zoServerConnection()->client_addr.sin_addr, address, sizeof address);
        printf("Connected to the engine at %s.\n", address);
      } else {
        say_waiting();
      }
    }
    if (Clock::now() >= next_scan) {
      for (const std::string& name : watch.scan()) pending.insert(name);
      next_scan = Clock::now() + kScanInterval;
    }
    // One batch at a time: the next waits until this one has gone out.
    if (connected && !pending.empty() && zoServerQueueSize() == 0) {
      push(dir, &pending);
      continue;  // the next step sends it
    }
    usleep(kTurnMicroseconds);
  }
  zoServerShutdown();
  puts("Stopped.");
  return 0;
}
