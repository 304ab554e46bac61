// What every Kelvane tool's command line does the same way:
//   --help     prints the usage, what the tool does and its options to
//              standard output, and exits with status 0;
//   --version  prints "<tool> <version>" to standard output and exits 0;
//   a bad argument prints "<tool>: <what is wrong>" and the usage to
//   standard error, and exits with status 2.
// A tool describes itself once in a ZOTool and hands every argument it does
// not take itself to zoStandardOption before it rejects it:
//
//   const ZOTool tool = {"kelvane-push", "usage: kelvane-push GAME_DIR\n",
//                        "Pushes every game file ...\n", "  ...\n"};
//   if (arg[0] == '-') { zoStandardOption(tool, arg); zoUsageError(tool, "unknown option " + arg); }
#pragma once

#include <string>

// The engine's version ("0.9.0"): the build's project version, the same in
// every tool and in the package.
extern const char kZOVersion[];

struct ZOTool {
  const char* name;     // "kelvane-headless"
  const char* usage;    // "usage: NAME ...\n"; may run over several lines
  const char* summary;  // what the tool does, whole lines
  const char* options;  // one "  --option  text" line or more each, without
                        // --help and --version, which are added
};

// Prints the help or the version and exits with status 0 when `arg` is
// "--help" or "--version"; returns for any other argument. A failed write
// (standard output closed or on a full disk) exits with status 1 instead.
void zoStandardOption(const ZOTool& tool, const std::string& arg);

// "<tool>: <message>" and the usage on standard error, then exit status 2.
[[noreturn]] void zoUsageError(const ZOTool& tool, const std::string& message);
