// kelvane [--record FILE] [--profile FILE] [-fullscreen] [--dev-link] [GAME_DIR]:
// runs a game in a window; --record writes its input, frame steps and
// zo.Time() values to FILE as it runs, for kelvane-headless --replay, and
// --profile a trace of its frames and Lua functions.
#include <cstdio>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "client/client.h"
#ifndef __EMSCRIPTEN__
#include "client/debugging.h"
#include "debug/debugger.h"
#else
#define ZO_DEBUG_OPTIONS_HELP ""
#endif
#include "client/record.h"
#include "client/window.h"
#include "profile/profile.h"
#ifdef __EMSCRIPTEN__
#include "base/game_files.h"
#include "base/util.h"
#include "client/replay.h"
#include "host/library.h"
#endif

namespace {

const ZOTool kTool = {
    "kelvane",
    "usage: kelvane [--record FILE] [--profile FILE] [-fullscreen] [--dev-link]\n"
    "               [--dap | --dap-port PORT] [GAME_DIR]\n",
    "Runs the game in GAME_DIR (default: ./data) in a window. Ctrl+Esc quits,\n"
    "Ctrl+F switches between a window and full screen, F3 shows the frame overlay\n"
    "(twice: the game's busiest Lua functions).\n",
    "  --record FILE    write every input event, frame step and zo.Time() value\n"
    "                   to FILE, for kelvane-headless --replay\n"
    "  --profile FILE   write a trace of the run to FILE (frames, engine work and\n"
    "                   sampled Lua stacks; open it in Chromium's chrome://tracing\n"
    "                   or in Perfetto)\n"
    "  --dev-link       run the engine's end of the development link: kelvane-push\n"
    "                   sends changed game files, and a script error waits for the\n"
    "                   next push instead of ending the engine\n"
    "  -fullscreen, --fullscreen\n"
    "                   zo.IsFullScreen() returns true while config.lua runs (the\n"
    "                   game's zo.config.fullscreen decides the window's mode)\n"
    ZO_DEBUG_OPTIONS_HELP};

class WallClock : public ZOClientDriver {
 public:
  // A stop in the debugger is not a frame: the game's clock leaves it out.
#ifdef __EMSCRIPTEN__
  double now() override { return zoGetTime(); }
#else
  double now() override { return zoGetTime() - zoDebuggerStoppedSeconds(); }
#endif
};

#ifdef __EMSCRIPTEN__
// Where client/web_pre.js puts a file of the site that the page's address
// names as the input of a test run, when the game has no file of that name.
const char kSiteFiles[] = "/site";

// A test run in the page: client/web_pre.js turns the page's address into
// kelvane-headless's options, and the game runs as kelvane-headless runs it,
// on a simulated clock with its input from a file, frame for frame the same.
// The address is anybody's: an input file is only ever a file of the site or
// of the game, and a bad line stops the run with its number.
class WebTestRun : public ZOSimulatedDriver {
 public:
  std::string game_dir;

 protected:
  bool input_path(const std::string& name, std::string* path, std::string* error) override {
    if (!zoIsNameInsideGame(name)) {
      *error = "the input " + name + " is not a file of the site or the game";
      return false;
    }
    const std::string game = game_dir + "/" + name;
    *path = zoFileExists(game.c_str()) ? game : std::string(kSiteFiles) + "/" + name;
    return true;
  }
  void input_error(const std::string& message) override {
    zoLog("%s", message.c_str());
    zoLog("The run stopped at this line of its input.");
    zo_quit = true;
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  // Static: in the browser the frame loop outlives this function's frame.
  static WallClock clock;
  ZOClientDriver* driver = &clock;
#ifdef __EMSCRIPTEN__
  static WebTestRun test_run;
  std::string error;
#endif
  const char* record = nullptr;
  const char* profile = nullptr;
#ifndef __EMSCRIPTEN__
  // The debugger's options leave, and an editor's launch request may bring
  // the game and other options in their place.
  static std::vector<std::string> given(argv + 1, argv + argc);
  zoClientTakeDebugOptions(kTool, false, &given);
  static std::vector<char*> pointers{argv[0]};
  for (std::string& a : given) pointers.push_back(&a[0]);
  argc = static_cast<int>(pointers.size());
  argv = pointers.data();
#endif
  std::vector<const char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
#ifdef __EMSCRIPTEN__
    const int taken = test_run.take_option(argc, argv, &i, &error);
    if (taken < 0) zoUsageError(kTool, error);
    if (taken > 0) {
      driver = &test_run;
      continue;
    }
#endif
    if (arg == "--record") {
      if (i + 1 == argc) zoUsageError(kTool, "--record needs a file");
      record = argv[++i];
    } else if (arg == "--profile") {
      if (i + 1 == argc) zoUsageError(kTool, "--profile needs a file");
      profile = argv[++i];
    } else if (arg == "--fullscreen") {
      args.push_back("-fullscreen");
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-fullscreen" && arg != "--dev-link") {
      zoStandardOption(kTool, arg);
      zoUsageError(kTool, "unknown option " + arg);
    } else {
      args.push_back(argv[i]);
    }
  }
  static ZOClientArgs client_args;
  client_args = zoProcessArgs(static_cast<int>(args.size()), args.data());
#ifdef __EMSCRIPTEN__
  test_run.game_dir = client_args.dir;
  if (!test_run.open_input(&error)) zoUsageError(kTool, error);
#else
  std::string error;
#endif
  static ZORecorder recorder(*driver);
  if (record && !recorder.open(record, client_args.dir, &error)) zoUsageError(kTool, error);
  if (profile && !zoProfileStart(profile, &error)) zoUsageError(kTool, error);
  return zoClientRun(client_args, recorder);
}
