#include "support/desktop.h"

#include <cstdio>

std::string shell_output(const std::string& command, int timeout_seconds) {
  // The command as one single-quoted word, for the shell under the timeout.
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string out;
  FILE* p = popen(("timeout " + std::to_string(timeout_seconds) + " sh -c " + quoted + " 2>/dev/null").c_str(), "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

std::string xdotool(const std::string& args, int timeout_seconds) {
  return shell_output("xdotool " + args, timeout_seconds);
}

// A search that waits has no end of its own: the timeout gives it one.
std::string find_window(const std::string& title_pattern) {
  std::string id = xdotool("search --sync --onlyvisible --name '" + title_pattern + "'", 60);
  return id.substr(0, id.find('\n'));
}
