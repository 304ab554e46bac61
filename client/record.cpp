#include "client/record.h"

#include <GLFW/glfw3.h>

#include <cerrno>
#include <cstring>

#include "base/util.h"
#include "client/window.h"
#include "host/library.h"
#include "input/key.h"

// The recorder that zo.Time() reports to; null when none is open.
static ZORecorder* active = nullptr;
// The time hook that was in place before (a replay's), which the recorder
// passes readings through first; may be null.
static double (*inner_time_hook)(double) = nullptr;

static double record_time(double seconds) {
  if (inner_time_hook) seconds = inner_time_hook(seconds);
  if (active) active->time(seconds);
  return seconds;
}

ZORecorder::ZORecorder(ZOClientDriver& inner) : inner_(inner) {}

ZORecorder::~ZORecorder() {
  if (active == this) {
    active = nullptr;
    zo_input_observer = nullptr;
    zo_time_hook = inner_time_hook;
  }
  if (file_) fclose(file_);
}

bool ZORecorder::open(const std::string& path, const std::string& game_dir, std::string* error) {
  file_ = fopen(path.c_str(), "w");
  if (!file_) {
    *error = "cannot write recording " + path + ": " + strerror(errno);
    return false;
  }
  path_ = path;
  fprintf(file_, "# kelvane recording of %s: replay with kelvane-headless --replay %s %s\n", game_dir.c_str(),
          path.c_str(), game_dir.c_str());
  fflush(file_);
  active = this;
  zo_input_observer = this;
  inner_time_hook = zo_time_hook;
  zo_time_hook = record_time;
  return true;
}

void ZORecorder::write(const ZOReplayRecord& record, bool flush) {
  if (!file_ || failed_) return;
  std::string line = zoFormatReplayRecord(record) + "\n";
  bool ok = fputs(line.c_str(), file_) >= 0;
  if (ok && flush) ok = fflush(file_) == 0;
  if (!ok) {
    // The game goes on; only the recording stops.
    failed_ = true;
    zoLog("Unable to write recording %s; recording stopped", path_.c_str());
  }
}

void ZORecorder::before_render(int frame) {
  frame_ = frame;
  inner_.before_render(frame);
}

void ZORecorder::after_render(int frame) {
  inner_.after_render(frame);
  // Input that arrives while this frame is presented, the step after it and
  // the times read until the next frame is drawn belong to the next frame.
  frame_ = frame + 1;
}

void ZORecorder::after_present(int frame) {
  inner_.after_present(frame);
  if (!closed_ && !zoWindowIsOpen()) {
    closed_ = true;
    ZOReplayRecord r;
    r.frame = frame_;
    r.kind = ZOReplayRecord::CLOSE;
    write(r, true);
  }
}

double ZORecorder::frame_time(double measured) {
  double seconds = inner_.frame_time(measured);
  ZOReplayRecord r;
  r.frame = frame_;
  r.kind = ZOReplayRecord::STEP;
  r.seconds = seconds;
  write(r, false);
  return seconds;
}

void ZORecorder::after_frame(int frame) {
  inner_.after_frame(frame);
  if (file_ && !failed_ && fflush(file_) != 0) {
    failed_ = true;
    zoLog("Unable to write recording %s; recording stopped", path_.c_str());
  }
}

void ZORecorder::key(int glfw_key, int action, int mods) {
  ZOReplayRecord r;
  r.frame = frame_;
  if (action == GLFW_PRESS)
    r.kind = ZOReplayRecord::KEY_DOWN;
  else if (action == GLFW_RELEASE)
    r.kind = ZOReplayRecord::KEY_UP;
  else if (action == GLFW_REPEAT)
    r.kind = ZOReplayRecord::KEY_REPEAT;
  else
    return;
  // The key the game sees, as the first physical key of that name.
  r.code = zoGlfwKeyFromName(zoKeyName(zoConvertKey(glfw_key, mods)));
  write(r, true);
}

void ZORecorder::text(const std::string& utf8) {
  ZOReplayRecord r;
  r.frame = frame_;
  r.kind = ZOReplayRecord::TEXT;
  r.text = utf8;  // a window types one character at a time
  write(r, true);
}

void ZORecorder::mouse_button(int glfw_button, int action, float x, float y) {
  if (glfw_button < 0 || glfw_button > 7) return;  // no such buttons in a recording
  ZOReplayRecord r;
  r.frame = frame_;
  r.kind = action == GLFW_PRESS ? ZOReplayRecord::MOUSE_DOWN : ZOReplayRecord::MOUSE_UP;
  r.code = glfw_button;
  r.x = x;
  r.y = y;
  write(r, true);
}

void ZORecorder::mouse_move(float x, float y) {
  ZOReplayRecord r;
  r.frame = frame_;
  r.kind = ZOReplayRecord::MOUSE_MOVE;
  r.x = x;
  r.y = y;
  write(r, true);
}

void ZORecorder::resize(int width, int height) {
  ZOReplayRecord r;
  r.frame = frame_;
  r.kind = ZOReplayRecord::RESIZE;
  r.width = width;
  r.height = height;
  write(r, true);
}

void ZORecorder::time(double seconds) {
  ZOReplayRecord r;
  r.frame = frame_;
  r.kind = ZOReplayRecord::TIME;
  r.seconds = seconds;
  write(r, false);
}
