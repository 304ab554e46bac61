#include "base/command_line.h"

#include <cstdio>
#include <cstdlib>

// The build passes the project's version to this file alone, so that a new
// version recompiles one file.
const char kZOVersion[] = KELVANE_VERSION;

// Output nobody received is a failure, as for any other tool that writes.
[[noreturn]] static void exit_after_output(const ZOTool& tool) {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: write error on standard output\n", tool.name);
    exit(1);
  }
  exit(0);
}

void zoStandardOption(const ZOTool& tool, const std::string& arg) {
  if (arg == "--version") {
    printf("%s %s\n", tool.name, kZOVersion);
    exit_after_output(tool);
  }
  if (arg != "--help") return;
  printf("%s\n%s\nOptions:\n%s", tool.usage, tool.summary, tool.options);
  printf("  --help           print this help and exit\n"
         "  --version        print the version (%s) and exit\n",
         kZOVersion);
  exit_after_output(tool);
}

void zoUsageError(const ZOTool& tool, const std::string& message) {
  fprintf(stderr, "%s: %s\n%s", tool.name, message.c_str(), tool.usage);
  exit(2);
}
