// kelvane [--record FILE] [-fullscreen] [--dev-link] [GAME_DIR]: runs a game
// in a window; --record writes its input, frame steps and zo.Time() values
// to FILE as it runs, for kelvane-headless --replay.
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

namespace {

const ZOTool kTool = {
    "kelvane",
    "usage: kelvane [--record FILE] [-fullscreen] [--dev-link] [--dap | --dap-port PORT] [GAME_DIR]\n",
    "Runs the game in GAME_DIR (default: ./data) in a window. Ctrl+Esc quits,\n"
    "Ctrl+F switches between a window and full screen, F3 shows the frame overlay.\n",
    "  --record FILE    write every input event, frame step and zo.Time() value\n"
    "                   to FILE, for kelvane-headless --replay\n"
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

}  // namespace

int main(int argc, char** argv) {
  // Static: in the browser the frame loop outlives this function's frame.
  static WallClock clock;
  static ZORecorder recorder(clock);
  const char* record = nullptr;
  static std::vector<std::string> given(argv + 1, argv + argc);
#ifndef __EMSCRIPTEN__
  zoClientTakeDebugOptions(kTool, false, &given);
#endif
  std::vector<const char*> args{argv[0]};
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& arg = given[i];
    if (arg == "--record") {
      if (i + 1 == given.size()) zoUsageError(kTool, "--record needs a file");
      record = given[++i].c_str();
    } else if (arg == "--fullscreen") {
      args.push_back("-fullscreen");
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-fullscreen" && arg != "--dev-link") {
      zoStandardOption(kTool, arg);
      zoUsageError(kTool, "unknown option " + arg);
    } else {
      args.push_back(given[i].c_str());
    }
  }
  static ZOClientArgs client_args;
  client_args = zoProcessArgs(static_cast<int>(args.size()), args.data());
  std::string error;
  if (record && !recorder.open(record, client_args.dir, &error)) zoUsageError(kTool, error);
  return zoClientRun(client_args, recorder);
}
