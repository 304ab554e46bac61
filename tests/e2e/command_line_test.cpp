// Every tool's command line follows the same conventions: --help and
// --version print to standard output and exit 0 wherever they stand, and a
// bad argument gives one line naming it, the usage, and status 2. None of it
// starts the engine: no window, no sound library, no game directory read.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/game.h"

namespace {

struct Tool {
  std::string path, name;
  // Arguments that may stand before --help (a game directory, an option
  // with its value) and that the tool would otherwise act on.
  std::vector<std::string> before;
};

const std::vector<Tool>& tools() {
  static const std::vector<Tool> list = {
      {kClient, "kelvane", {"--record", "rec.txt", "no-such-game"}},
      {kHeadless, "kelvane-headless", {"--frames", "3", "no-such-game"}},
      {KELVANE_PUSH_BIN, "kelvane-push", {"no-such-game"}},
      {KELVANE_APIDOC_BIN, "kelvane-apidoc", {"--reference", "no-such-file.txt"}},
  };
  return list;
}

// Runs with neither a display nor a sound device to find: a tool that went
// on to start the engine would say so on standard error.
RunResult run(const Tool& tool, std::vector<std::string> args, const TempDir& cwd) {
  args.insert(args.begin(), tool.path);
  RunOptions o;
  o.cwd = cwd.path();
  o.env["HOME"] = cwd.path();
  o.env["DISPLAY"] = "";
  o.env["ALSOFT_DRIVERS"] = "alsa";
  o.env["ALSOFT_LOGLEVEL"] = "";
  o.separate_error = true;
  return run_process(args, o);
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  ASSERT_TRUE(std::regex_match(KELVANE_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << KELVANE_VERSION;
  TempDir cwd;
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    std::vector<std::string> late_help = tool.before;
    late_help.push_back("--help");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, late_help}) {
      RunResult help = run(tool, args, cwd);
      EXPECT_EQ(help.status, 0) << help.output << help.error;
      EXPECT_EQ(help.output.rfind("usage: " + tool.name + " ", 0), 0u) << help.output;
      EXPECT_NE(help.output.find("\nOptions:\n"), std::string::npos) << help.output;
      EXPECT_NE(help.output.find("  --version "), std::string::npos) << help.output;
      EXPECT_EQ(help.error, "");
    }

    RunResult version = run(tool, {"--version"}, cwd);
    EXPECT_EQ(version.status, 0) << version.error;
    EXPECT_EQ(version.output, tool.name + " " + KELVANE_VERSION + "\n");
    EXPECT_EQ(version.error, "");

    RunResult bad = run(tool, {"--no-such-option"}, cwd);
    EXPECT_EQ(bad.status, 2) << bad.error;
    EXPECT_EQ(bad.output, "");
    EXPECT_EQ(bad.error.rfind(tool.name + ": unknown option --no-such-option\nusage: " + tool.name + " ", 0), 0u)
        << bad.error;
  }
}

TEST(CommandLine, MissingValuesAndOperands) {
  struct Case {
    size_t tool;  // index in tools()
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {0, {"--record"}, "kelvane: --record needs a file\n"},
      {0, {"-x"}, "kelvane: unknown option -x\n"},
      {0, {"--record", "no/such/dir/rec.txt"}, "kelvane: cannot write recording no/such/dir/rec.txt: "},
      {0, {"--profile"}, "kelvane: --profile needs a file\n"},
      {0, {"--profile", "no/such/dir/trace.json"}, "kelvane: Error opening no/such/dir/trace.json for writing: "},
      {1, {"--profile"}, "kelvane-headless: --profile needs a file\n"},
      {2, {}, "kelvane-push: no GAME_DIR given\n"},
      {2, {"one", "two"}, "kelvane-push: one GAME_DIR only\n"},
      {2, {"no-such-game"}, "kelvane-push: no-such-game is not a directory\n"},
      {3, {"--check"}, "kelvane-apidoc: --check needs a file\n"},
      {3, {"api.md"}, "kelvane-apidoc: unexpected argument api.md\n"},
  };
  TempDir cwd;
  for (const Case& c : cases) {
    const Tool& tool = tools()[c.tool];
    RunResult r = run(tool, c.args, cwd);
    EXPECT_EQ(r.status, 2) << tool.name << " " << c.message << r.error;
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
    EXPECT_NE(r.error.find("\nusage: " + tool.name + " "), std::string::npos) << r.error;
  }
}

}  // namespace
