// kelvane-headless: runs a game like kelvane, in a hidden window and on a
// simulated clock, so that runs repeat exactly. For tests and CI.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "client/capture.h"
#include "client/client.h"
#include "client/record.h"
#include "client/replay.h"
#include "host/library.h"
#include "profile/profile.h"

namespace {

const ZOTool kTool = {
    "kelvane-headless",
    "usage: kelvane-headless [--frames N] [--dt SECONDS] [--capture FRAME:FILE.png]...\n"
    "                        [--input FILE | --replay FILE] [--record FILE] [--size WIDTHxHEIGHT]\n"
    "                        [--profile FILE]\n"
    "                        [-fullscreen] [--dev-link]\n"
    "                        [GAME_DIR]\n",
    "Runs the game in GAME_DIR (default: ./data) like kelvane, in a hidden window and\n"
    "on a simulated clock, so that every run is the same. Exits with the engine's\n"
    "status: 0 after a normal stop, 1 after a script error, 2 for a bad option.\n",
    "  --frames N       stop after N frames (default: when the game quits)\n"
    "  --dt SECONDS     the time each frame takes (default 1/60)\n"
    "  --capture FRAME:FILE.png\n"
    "                   save the window to FILE.png after frame FRAME is drawn\n"
    "                   (frames count from 1); may be given more than once\n"
    "  --size WIDTHxHEIGHT\n"
    "                   open the window at that size instead of the design's\n"
    "  --input FILE     feed the input events of FILE, each before its frame is drawn\n"
    "  --replay FILE    replay a recording made with --record, frame for frame\n"
    "  --record FILE    record the run as kelvane --record does\n"
    "  --profile FILE   write a trace of the run to FILE as kelvane --profile does\n"
    "                   (times are the real clock's)\n"
    "  --dev-link       run the engine's end of the development link (kelvane-push)\n"
    "  -fullscreen, --fullscreen\n"
    "                   zo.IsFullScreen() returns true while config.lua runs\n"};

struct Capture {
  int frame;
  std::string file;
};

[[noreturn]] void fail(const std::string& message) { zoUsageError(kTool, message); }

bool parse_int(const char* text, int* out) {
  char* end;
  long v = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 0 || v > 1000000000) return false;
  *out = static_cast<int>(v);
  return true;
}

// An input file or a recording, read as the run goes: a bad line ends the
// program when the run reaches it, with the file's name, the line's number
// and what is wrong.
class Input {
 public:
  explicit Input(const char* path) : path_(path), file_(path, std::ios::binary), replayer_(file_) {
    if (!file_) fail(std::string("cannot read input file ") + path);
  }
  void deliver(int frame) {
    replayer_.deliver(frame);
    check();
  }
  bool step(int frame, double* seconds) { return check(replayer_.step(frame, seconds)); }
  bool next_time(int frame, double* seconds) { return check(replayer_.next_time(frame, seconds)); }
  bool names_frame_after(int frame) { return check(replayer_.names_frame_after(frame)); }

 private:
  bool check(bool result = false) {
    if (!replayer_.error().empty()) fail(path_ + ":" + replayer_.error());
    return result;
  }

  std::string path_;
  std::ifstream file_;
  ZOReplayer replayer_;
};

// zo.Time() under a replay: the values recorded for the frame, then the real
// clock once they are used up.
Input* time_source = nullptr;
int time_frame = 1;
double replay_time(double seconds) {
  double recorded;
  return time_source && time_source->next_time(time_frame, &recorded) ? recorded : seconds;
}

class Headless : public ZOClientDriver {
 public:
  int frames = 0;  // 0: until the game quits
  double dt = 1.0 / 60;
  std::vector<Capture> captures;
  std::unique_ptr<Input> input;  // may be null
  bool until_input_ends = false;  // a replay ends with its recording
  bool capture_failed = false;
  int width = 0, height = 0;  // 0: the size the game's design asks for

  bool headless() const override { return true; }
  void window_size(int* w, int* h) override {
    if (width > 0 && height > 0) *w = width, *h = height;
  }
  double now() override {
    double t = clock_;
    clock_ += dt;
    return t;
  }
  // A replay delivers a frame's input where a window does: while the frame
  // before it is presented, before the simulation steps. --input delivers
  // it just before the frame is drawn, after the step, as it always has.
  // Either way the first frame's input comes before it is drawn.
  bool window_order = false;

  void before_render(int frame) override {
    time_frame = frame;
    if (input && (frame == 1 || !window_order)) input->deliver(frame);
  }
  void after_render(int frame) override {
    for (const Capture& c : captures)
      if (c.frame == frame && !zoCaptureFrame(c.file.c_str())) capture_failed = true;
    time_frame = frame + 1;
  }
  void after_present(int frame) override {
    if (input && window_order) input->deliver(frame + 1);
  }
  double frame_time(double measured) override {
    double seconds;
    return input && input->step(time_frame, &seconds) ? seconds : measured;
  }
  void after_frame(int frame) override {
    // The frames of a replay's input are delivered one ahead: whether the
    // recording goes on is known once the next one is.
    if ((frames > 0 && frame >= frames) || (until_input_ends && !input->names_frame_after(frame))) zo_quit = true;
  }

 private:
  double clock_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Headless driver;
  bool replay = false;
  const char* record = nullptr;
  const char* profile = nullptr;
  std::vector<const char*> client_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--frames") {
      if (!has_value || !parse_int(argv[++i], &driver.frames)) fail("--frames needs a whole number");
    } else if (arg == "--dt") {
      char* end;
      if (!has_value) fail("--dt needs a number of seconds");
      driver.dt = strtod(argv[++i], &end);
      if (*end != '\0' || !(driver.dt > 0)) fail("--dt needs a positive number of seconds");
    } else if (arg == "--capture") {
      if (!has_value) fail("--capture needs FRAME:FILE.png");
      std::string value = argv[++i];
      size_t colon = value.find(':');
      Capture c;
      if (colon == std::string::npos || !parse_int(value.substr(0, colon).c_str(), &c.frame) ||
          c.frame < 1 || colon + 1 == value.size())
        fail("--capture needs FRAME:FILE.png");
      c.file = value.substr(colon + 1);
      driver.captures.push_back(c);
    } else if (arg == "--size") {
      if (!has_value || sscanf(argv[++i], "%dx%d", &driver.width, &driver.height) != 2 || driver.width < 1 ||
          driver.height < 1 || driver.width > 16384 || driver.height > 16384)
        fail("--size needs WIDTHxHEIGHT in pixels");
    } else if (arg == "--input" || arg == "--replay") {
      if (!has_value) fail(arg + " needs a file");
      if (driver.input) fail("only one --input or --replay file");
      driver.input = std::make_unique<Input>(argv[++i]);
      replay = driver.window_order = arg == "--replay";
    } else if (arg == "--record") {
      if (!has_value) fail("--record needs a file");
      record = argv[++i];
    } else if (arg == "--profile") {
      if (!has_value) fail("--profile needs a file");
      profile = argv[++i];
    } else if (arg == "--fullscreen") {
      client_args.push_back("-fullscreen");
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-fullscreen" && arg != "--dev-link") {
      zoStandardOption(kTool, arg);
      fail("unknown option " + arg);
    } else {
      client_args.push_back(argv[i]);
    }
  }
  // A recording keeps a window's order of input and steps, which --input
  // does not follow; a replay does.
  if (record && driver.input && !replay) fail("--record goes with --replay, not with --input");
  // A replay ends where its recording does, unless the game quits first.
  driver.until_input_ends = replay && driver.frames == 0;
  time_source = driver.input.get();
  if (time_source) zo_time_hook = replay_time;
  ZOClientArgs args = zoProcessArgs(static_cast<int>(client_args.size()), client_args.data());
  ZORecorder recorder(driver);
  std::string error;
  if (record && !recorder.open(record, args.dir, &error)) fail(error);
  if (profile && !zoProfileStart(profile, &error)) fail(error);
  int status = zoClientRun(args, recorder);
  return status == 0 && driver.capture_failed ? 1 : status;
}
