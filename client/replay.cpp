#include "client/replay.h"

#include <GLFW/glfw3.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "client/client.h"
#include "client/window.h"
#include "input/key.h"

namespace {

struct KindName {
  ZOReplayRecord::Kind kind;
  const char* name;
};
// The words of the file, one table for reading and writing.
const KindName kind_names[] = {
    {ZOReplayRecord::KEY_DOWN, "key_down"},     {ZOReplayRecord::KEY_UP, "key_up"},
    {ZOReplayRecord::MOUSE_DOWN, "mouse_down"}, {ZOReplayRecord::MOUSE_UP, "mouse_up"},
    {ZOReplayRecord::MOUSE_MOVE, "mouse_move"}, {ZOReplayRecord::RESIZE, "resize"},
    {ZOReplayRecord::CLOSE, "close"},           {ZOReplayRecord::STEP, "step"},
    {ZOReplayRecord::TIME, "time"},
};

const int kMaxFrame = 1000000000;
const int kMaxWindowSide = 16384;

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A whole word of decimal digits in [min, max].
bool parse_int(const std::string& word, int min, int max, int* out) {
  if (word.empty() || word.size() > 10) return false;
  long long v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// A whole word that strtod reads as a finite number.
bool parse_number(const std::string& word, double* out) {
  if (word.empty()) return false;
  char* end;
  errno = 0;
  double v = strtod(word.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parse_float(const std::string& word, float* out) {
  double v;
  if (!parse_number(word, &v) || std::fabs(v) > FLT_MAX) return false;
  *out = static_cast<float>(v);
  return true;
}

std::string key_name(int glfw_key) {
  if (glfw_key == GLFW_KEY_LEFT_CONTROL) return "lctrl";
  if (glfw_key == GLFW_KEY_RIGHT_CONTROL) return "rctrl";
  if (glfw_key == GLFW_KEY_F3) return "f3";  // the frame overlay's key, which games never see
  return zoKeyName(zoConvertKey(glfw_key, GLFW_MOD_NUM_LOCK));
}

// Shortest text that reads back as the same double (or float).
std::string number_text(double v, bool single) {
  char text[40];
  for (int digits = single ? 6 : 15; digits <= 17; ++digits) {
    snprintf(text, sizeof text, "%.*g", digits, v);
    double back = strtod(text, nullptr);
    if (single ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
  }
  return text;
}

// Parses the words of one line after the frame number into *r; returns an
// empty string or what is wrong.
std::string parse_record(const std::vector<std::string>& words, ZOReplayRecord* r) {
  const std::string& kind = words.size() > 1 ? words[1] : std::string();
  const KindName* found = nullptr;
  for (const KindName& k : kind_names)
    if (kind == k.name) found = &k;
  if (!found) return words.size() > 1 ? "unknown event '" + kind + "'" : "expected an event after the frame number";
  r->kind = found->kind;
  size_t expected = 2;
  switch (r->kind) {
    case ZOReplayRecord::KEY_DOWN:
    case ZOReplayRecord::KEY_UP:
      expected = 3;
      if (words.size() < 3) return "expected a key name";
      r->code = zoGlfwKeyFromName(words[2].c_str());
      if (r->code < 0) return "unknown key name '" + words[2] + "'";
      break;
    case ZOReplayRecord::MOUSE_DOWN:
    case ZOReplayRecord::MOUSE_UP: {
      expected = 5;
      int button;
      if (words.size() < 5 || !parse_int(words[2], 1, 8, &button) || !parse_float(words[3], &r->x) ||
          !parse_float(words[4], &r->y))
        return "expected BUTTON (1-8) X Y";
      r->code = button - 1;
      break;
    }
    case ZOReplayRecord::MOUSE_MOVE:
      expected = 4;
      if (words.size() < 4 || !parse_float(words[2], &r->x) || !parse_float(words[3], &r->y))
        return "expected X Y";
      break;
    case ZOReplayRecord::RESIZE:
      expected = 4;
      if (words.size() < 4 || !parse_int(words[2], 0, kMaxWindowSide, &r->width) ||
          !parse_int(words[3], 0, kMaxWindowSide, &r->height))
        return "expected WIDTH HEIGHT (0-" + std::to_string(kMaxWindowSide) + " pixels)";
      break;
    case ZOReplayRecord::CLOSE:
      break;
    case ZOReplayRecord::STEP:
    case ZOReplayRecord::TIME:
      expected = 3;
      if (words.size() < 3 || !parse_number(words[2], &r->seconds) || r->seconds < 0)
        return "expected a number of seconds, 0 or more";
      if (r->kind == ZOReplayRecord::STEP && r->frame == 1) return "frame 1 has no step: nothing runs before it";
      break;
  }
  if (words.size() > expected) return "unexpected '" + words[expected] + "'";
  return "";
}

}  // namespace

bool zoParseReplay(const std::string& text, std::vector<ZOReplayRecord>* out, std::string* error) {
  out->clear();
  std::set<int> stepped;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> words = split(text.substr(start, end - start));
    start = end + 1;
    if (words.empty() || words[0][0] == '#') continue;
    ZOReplayRecord r;
    std::string problem;
    if (!parse_int(words[0], 1, kMaxFrame, &r.frame))
      problem = "bad frame number";
    else
      problem = parse_record(words, &r);
    if (problem.empty() && r.kind == ZOReplayRecord::STEP && !stepped.insert(r.frame).second)
      problem = "a second step for frame " + std::to_string(r.frame);
    if (!problem.empty()) {
      *error = std::to_string(number) + ": " + problem;
      return false;
    }
    out->push_back(r);
  }
  return true;
}

std::string zoFormatReplayRecord(const ZOReplayRecord& r) {
  std::string line = std::to_string(r.frame) + " ";
  for (const KindName& k : kind_names)
    if (k.kind == r.kind) line += k.name;
  switch (r.kind) {
    case ZOReplayRecord::KEY_DOWN:
    case ZOReplayRecord::KEY_UP:
      return line + " " + key_name(r.code);
    case ZOReplayRecord::MOUSE_DOWN:
    case ZOReplayRecord::MOUSE_UP:
      return line + " " + std::to_string(r.code + 1) + " " + number_text(r.x, true) + " " + number_text(r.y, true);
    case ZOReplayRecord::MOUSE_MOVE:
      return line + " " + number_text(r.x, true) + " " + number_text(r.y, true);
    case ZOReplayRecord::RESIZE:
      return line + " " + std::to_string(r.width) + " " + std::to_string(r.height);
    case ZOReplayRecord::CLOSE:
      return line;
    case ZOReplayRecord::STEP:
    case ZOReplayRecord::TIME:
      return line + " " + number_text(r.seconds, false);
  }
  return line;
}

ZOReplayer::ZOReplayer(const std::vector<ZOReplayRecord>& records) {
  for (const ZOReplayRecord& r : records) {
    if (r.frame > last_frame_) last_frame_ = r.frame;
    if (r.kind == ZOReplayRecord::STEP)
      steps_[r.frame] = r.seconds;
    else if (r.kind == ZOReplayRecord::TIME)
      times_[r.frame].push_back(r.seconds);
    else
      events_[r.frame].push_back(r);
  }
}

void ZOReplayer::deliver(int frame) {
  auto it = events_.find(frame);
  if (it == events_.end()) return;
  for (const ZOReplayRecord& e : it->second) {
    switch (e.kind) {
      case ZOReplayRecord::KEY_DOWN:
      case ZOReplayRecord::KEY_UP: {
        bool down = e.kind == ZOReplayRecord::KEY_DOWN;
        if (e.code == GLFW_KEY_LEFT_CONTROL) left_ctrl_ = down;
        if (e.code == GLFW_KEY_RIGHT_CONTROL) right_ctrl_ = down;
        int mods = left_ctrl_ || right_ctrl_ ? GLFW_MOD_CONTROL : 0;
        zoClientKey(e.code, down ? GLFW_PRESS : GLFW_RELEASE, mods);
        break;
      }
      case ZOReplayRecord::MOUSE_DOWN:
      case ZOReplayRecord::MOUSE_UP:
        zoClientMouseButton(e.code, e.kind == ZOReplayRecord::MOUSE_DOWN ? GLFW_PRESS : GLFW_RELEASE, e.x, e.y);
        break;
      case ZOReplayRecord::MOUSE_MOVE:
        zoClientMouseMove(e.x, e.y);
        break;
      case ZOReplayRecord::RESIZE:
        zoClientResize(e.width, e.height);
        break;
      case ZOReplayRecord::CLOSE:
        // A closed window ends the loop before the next frame is drawn; the
        // simulation step of this frame still runs, as it does in a window.
        zo_quit = true;
        break;
      case ZOReplayRecord::STEP:
      case ZOReplayRecord::TIME:
        break;
    }
  }
}

bool ZOReplayer::step(int frame, double* seconds) const {
  auto it = steps_.find(frame);
  if (it == steps_.end()) return false;
  *seconds = it->second;
  return true;
}

bool ZOReplayer::next_time(int frame, double* seconds) {
  if (frame != time_frame_) time_frame_ = frame, time_index_ = 0;
  auto it = times_.find(frame);
  if (it == times_.end() || time_index_ >= it->second.size()) return false;
  *seconds = it->second[time_index_++];
  return true;
}
