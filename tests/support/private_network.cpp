/*
 * Moves the test into a new network namespace, sets up its interfaces with the ip command and
 * moves back on destruction. The constructor never throws on a failed step but records the reason
 * in failure_ and stops. An open descriptor of the first namespace is what makes the return
 * possible.
 */
#include "support/private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/test_support.h"

static std::string find_ip() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// A namespace is identified by the device and inode numbers of its /proc entry.
static bool same_namespace(int fd_a, const char* path_b) {
  struct stat a, b;
  return fstat(fd_a, &a) == 0 && stat(path_b, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

PrivateNetwork::PrivateNetwork(Kind kind) {
  std::string ip = find_ip();
  if (ip.empty()) {
    failure_ = "the ip command (iproute2) is not installed";
    return;
  }
  original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) {
    failure_ = std::string("cannot open /proc/self/ns/net: ") + strerror(errno);
    return;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    // The message is built before close(), which could change errno. Resetting original_ then
    // tells the destructor there is nothing to undo.
    failure_ = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
    close(original_);
    original_ = -1;
    return;
  }
  if (same_namespace(original_, "/proc/self/ns/net")) {
    failure_ = "still in the machine's network after unshare";
    return;
  }
  std::vector<std::vector<std::string>> commands = {
      {"link", "set", "lo", "up"},
      {"link", "add", "kvl0", "type", "veth", "peer", "name", "kvl1"},
      {"addr", "add", "10.77.0.1/24", "dev", "kvl0"},
      {"addr", "add", "10.77.0.2/24", "dev", "kvl1"},
      {"link", "set", "kvl0", "up"},
      {"link", "set", "kvl1", "up"},
      {"route", "add", "default", "dev", "kvl0"},
  };
  // Only the first command, which brings up loopback, is kept, so its place in the list matters.
  if (kind == kLoopbackOnly) commands.resize(1);
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin(), ip);
    RunResult r = run_process(args, RunOptions{"", {}, 30});
    if (r.status != 0) {
      std::string line;
      for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
      // original_ stays open here, so the destructor still leaves the half-built network.
      failure_ = line + ": " + r.output;
      return;
    }
  }
}

PrivateNetwork::~PrivateNetwork() {
  if (original_ < 0) return;
  setns(original_, CLONE_NEWNET);
  close(original_);
}
