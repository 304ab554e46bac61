// Input recordings: the text `kelvane --record` writes and
// `kelvane-headless --input` and `--replay` read back. One record a line:
//
//   FRAME key_down|key_up KEY          KEY: a key name scripts see, lctrl or rctrl
//   FRAME mouse_down|mouse_up BUTTON X Y   BUTTON 1-8; X Y window pixels, y down
//   FRAME mouse_move X Y
//   FRAME resize WIDTH HEIGHT          the window's new size in pixels
//   FRAME close                        the window is closed (as its close button does)
//   FRAME step SECONDS                 the clock's advance since frame FRAME-1
//   FRAME time SECONDS                 one value zo.Time() returned
//
// Frames count from 1. Everything a line of FRAME describes happens before
// that frame is drawn: in a window (and in a replay) events arrive after
// frame FRAME-1 is presented and before the simulation steps by the time
// of FRAME's step line. Blank lines and lines whose first word starts with
// "#" are comments.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ZOReplayRecord {
  enum Kind { KEY_DOWN, KEY_UP, MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE, RESIZE, CLOSE, STEP, TIME };
  int frame = 1;
  Kind kind = KEY_DOWN;
  int code = 0;           // GLFW key (the first physical key with that name), or GLFW button 0-7
  float x = 0, y = 0;     // pointer position, window pixels
  int width = 0, height = 0;
  double seconds = 0;     // step or time
};

// Parses a whole recording. On failure returns false and sets *error to
// "LINE: what is wrong" (lines count from 1); *out is then unspecified.
bool zoParseReplay(const std::string& text, std::vector<ZOReplayRecord>* out, std::string* error);
// One line of the text (without the newline) that parses back to `record`.
std::string zoFormatReplayRecord(const ZOReplayRecord& record);

// Feeds a parsed recording to the client, frame by frame.
class ZOReplayer {
 public:
  explicit ZOReplayer(const std::vector<ZOReplayRecord>& records);
  // Delivers the input events of `frame` through the client's input
  // functions, in the order of the file.
  void deliver(int frame);
  // The recorded step before `frame`; false if there is none.
  bool step(int frame, double* seconds) const;
  // The next zo.Time() value recorded for `frame`; false once they are used up.
  bool next_time(int frame, double* seconds);
  // The highest frame any record names; 0 for an empty recording.
  int last_frame() const { return last_frame_; }

 private:
  std::map<int, std::vector<ZOReplayRecord>> events_;
  std::map<int, double> steps_;
  std::map<int, std::vector<double>> times_;
  int time_frame_ = 0;
  size_t time_index_ = 0;
  int last_frame_ = 0;
  bool left_ctrl_ = false, right_ctrl_ = false;
};
