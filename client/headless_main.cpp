// kelvane-headless: runs a game like kelvane, in a hidden window and on a
// simulated clock, so that runs repeat exactly. For tests and CI.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/capture.h"
#include "client/client.h"

namespace {

const char usage[] =
    "usage: kelvane-headless [--frames N] [--dt SECONDS] [--capture FRAME:FILE.png]...\n"
    "                        [--input FILE] [--size WIDTHxHEIGHT] [-fullscreen] [--dev-link]\n"
    "                        [game-dir]\n";

struct InputEvent {
  int frame;
  enum Kind { KEY_DOWN, KEY_UP, MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE } kind;
  int code;  // GLFW key or button
  float x, y;
};

struct Capture {
  int frame;
  std::string file;
};

[[noreturn]] void fail(const std::string& message) {
  fprintf(stderr, "kelvane-headless: %s\n%s", message.c_str(), usage);
  exit(2);
}

bool parse_int(const char* text, int* out) {
  char* end;
  long v = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 0 || v > 1000000000) return false;
  *out = static_cast<int>(v);
  return true;
}

std::vector<InputEvent> read_input(const char* path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read input file ") + path);
  std::vector<InputEvent> events;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::string frame, kind;
    if (!(fields >> frame) || frame[0] == '#') continue;
    InputEvent e{0, InputEvent::KEY_DOWN, 0, 0, 0};
    std::string where = std::string(path) + ":" + std::to_string(number) + ": ";
    if (!parse_int(frame.c_str(), &e.frame) || e.frame < 1) fail(where + "bad frame number");
    fields >> kind;
    if (kind == "key_down" || kind == "key_up") {
      std::string name;
      fields >> name;
      e.kind = kind == "key_down" ? InputEvent::KEY_DOWN : InputEvent::KEY_UP;
      e.code = zoGlfwKeyFromName(name.c_str());
      if (e.code < 0) fail(where + "unknown key name '" + name + "'");
    } else if (kind == "mouse_down" || kind == "mouse_up") {
      e.kind = kind == "mouse_down" ? InputEvent::MOUSE_DOWN : InputEvent::MOUSE_UP;
      int button;
      if (!(fields >> button >> e.x >> e.y) || button < 1 || button > 8)
        fail(where + "expected BUTTON (1-8) X Y");
      e.code = button - 1;
    } else if (kind == "mouse_move") {
      e.kind = InputEvent::MOUSE_MOVE;
      if (!(fields >> e.x >> e.y)) fail(where + "expected X Y");
    } else {
      fail(where + "unknown event '" + kind + "'");
    }
    std::string extra;
    if (fields >> extra) fail(where + "unexpected '" + extra + "'");
    events.push_back(e);
  }
  return events;
}

class Headless : public ZOClientDriver {
 public:
  int frames = 0;  // 0: until the game quits
  double dt = 1.0 / 60;
  std::vector<Capture> captures;
  std::vector<InputEvent> input;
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
  void before_render(int frame) override {
    for (const InputEvent& e : input) {
      if (e.frame != frame) continue;
      switch (e.kind) {
        case InputEvent::KEY_DOWN:
        case InputEvent::KEY_UP: {
          bool down = e.kind == InputEvent::KEY_DOWN;
          if (e.code == GLFW_KEY_LEFT_CONTROL) left_ctrl_ = down;
          if (e.code == GLFW_KEY_RIGHT_CONTROL) right_ctrl_ = down;
          int mods = left_ctrl_ || right_ctrl_ ? GLFW_MOD_CONTROL : 0;
          zoClientKey(e.code, down ? GLFW_PRESS : GLFW_RELEASE, mods);
          break;
        }
        case InputEvent::MOUSE_DOWN:
        case InputEvent::MOUSE_UP:
          zoClientMouseButton(e.code, e.kind == InputEvent::MOUSE_DOWN ? GLFW_PRESS : GLFW_RELEASE,
                              e.x, e.y);
          break;
        case InputEvent::MOUSE_MOVE:
          zoClientMouseMove(e.x, e.y);
          break;
      }
    }
  }
  void after_render(int frame) override {
    for (const Capture& c : captures)
      if (c.frame == frame && !zoCaptureFrame(c.file.c_str())) capture_failed = true;
  }
  void after_frame(int frame) override {
    if (frames > 0 && frame >= frames) zo_quit = true;
  }

 private:
  double clock_ = 0;
  bool left_ctrl_ = false, right_ctrl_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Headless driver;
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
    } else if (arg == "--input") {
      if (!has_value) fail("--input needs a file");
      driver.input = read_input(argv[++i]);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-fullscreen" && arg != "--dev-link") {
      fail("unknown option " + arg);
    } else {
      client_args.push_back(argv[i]);
    }
  }
  int status = zoClientRun(zoProcessArgs(static_cast<int>(client_args.size()), client_args.data()), driver);
  return status == 0 && driver.capture_failed ? 1 : status;
}
