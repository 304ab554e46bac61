// Input recordings: the text `kelvane --record` writes and
// `kelvane-headless --input` and `--replay` read back. One record a line:
//
//   FRAME key_down|key_up KEY          KEY: a key name scripts see
//   FRAME key_repeat KEY               a held key repeats (a key_down with is_repeat)
//   FRAME text TEXT                    typed text, UTF-8, as one word: a backslash
//                                      is written \\, and any byte may be written
//                                      \xNN (blanks and control bytes must be)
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
// of FRAME's step line. Lines keep to frame order (a frame never goes back),
// as the recorder writes them, so that a run reads the text as it goes and
// never holds all of it. Blank lines and lines whose first word starts with
// "#" are comments.
#pragma once

#include <deque>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"

struct ZOReplayRecord {
  enum Kind { KEY_DOWN, KEY_UP, KEY_REPEAT, TEXT, MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE, RESIZE, CLOSE, STEP, TIME };
  int frame = 1;
  Kind kind = KEY_DOWN;
  int code = 0;           // GLFW key (the first physical key with that name), or GLFW button 0-7
  float x = 0, y = 0;     // pointer position, window pixels
  int width = 0, height = 0;
  double seconds = 0;     // step or time
  std::string text;       // typed text: valid UTF-8, 1 to kMaxReplayText bytes, no zero byte
};

// The longest text one line gives; a window types a character at a time.
constexpr size_t kMaxReplayText = 4096;
// The longest line read (comments aside): more is an error, so a damaged
// file cannot make a run hold its size in memory.
constexpr size_t kMaxReplayLine = 1 << 20;

// The records of a text, one by one, each line checked as it is read.
class ZOReplayReader {
 public:
  // `in` must outlive the reader.
  explicit ZOReplayReader(std::istream& in) : in_(in) {}
  // The next record; false at the end of the text, or at a bad line, which
  // sets error(). Nothing is read after a bad line.
  bool read(ZOReplayRecord* out);
  // "LINE: what is wrong" (lines count from 1) once a bad line was read;
  // empty before.
  const std::string& error() const { return error_; }

 private:
  // The next line that is neither blank nor a comment, without its
  // newline; valid until the next call.
  bool next_line(std::string_view* line);
  bool fill();

  std::istream& in_;
  std::vector<char> block_;
  size_t pos_ = 0, end_ = 0;
  std::string long_line_;  // a line that runs past the end of a block
  bool too_long_ = false;  // the line last returned was cut at kMaxReplayLine
  unsigned long long number_ = 0;  // of the line last looked at
  int last_frame_ = 0;  // of the record last read
  int last_step_ = 0;   // the frame of the last step line
  std::string error_;
};

// Parses a whole recording. On failure returns false and sets *error to
// "LINE: what is wrong" (lines count from 1); *out is then unspecified.
bool zoParseReplay(const std::string& text, std::vector<ZOReplayRecord>* out, std::string* error);
// One line of the text (without the newline) that parses back to `record`.
std::string zoFormatReplayRecord(const ZOReplayRecord& record);

// Feeds a recording to the client as a run reaches its frames. The run asks
// for frames in increasing order, and the text is read only as far as the
// frame asked for, so a replay's memory does not grow with its file. A frame
// is delivered as it is read, except the events read past to answer for a
// frame's step or zo.Time() values before its input is delivered: those wait
// in a compact form (a few bytes each) until delivered.
class ZOReplayer {
 public:
  // `in` must outlive the replayer.
  explicit ZOReplayer(std::istream& in) : reader_(in) {}
  // Delivers the input events of `frame` through the client's input
  // functions, in the order of the file.
  void deliver(int frame);
  // The next input event of `frame` not given out yet; false when the
  // frame has no more.
  bool next_event(int frame, ZOReplayRecord* out);
  // The recorded step before `frame`; false if there is none.
  bool step(int frame, double* seconds);
  // The next zo.Time() value recorded for `frame`; false once they are used up.
  bool next_time(int frame, double* seconds);
  // Whether a record names a frame after `frame` (which the run has
  // reached); reads on as far as it takes to know.
  bool names_frame_after(int frame);
  // The reader's error once the replay met a bad line: the replay then has
  // nothing more to give.
  const std::string& error() const { return reader_.error(); }
  // Bytes held for records read ahead of their delivery.
  size_t held_bytes() const { return held_.size() + times_.size() * sizeof(double); }

 private:
  // Moves on to `frame`, dropping what is left of the frames before it.
  // False if `frame` has passed already.
  bool reach(int frame);
  // The next input event of the current frame from the text; steps and
  // times met on the way are kept where step() and next_time() find them.
  // False once the frame is read.
  bool take(ZOReplayRecord* out);
  // Reads one record of the current frame ahead of delivery: an event is
  // held, a step or time kept; false once the frame is read.
  bool read_ahead();
  void hold(const ZOReplayRecord& event);
  bool unhold(ZOReplayRecord* event);

  ZOReplayReader reader_;
  ZOReplayRecord next_;  // read, of a later frame than current_
  bool has_next_ = false;
  bool ended_ = false;   // the text is read to its end or to a bad line
  int current_ = 0;      // the frame the run is at
  int last_named_ = 0;   // the highest frame a record read so far names
  // The current frame's events read ahead, encoded; a deque grows without
  // copying and gives its blocks back as they are delivered.
  std::deque<char> held_;
  std::deque<double> times_;  // the current frame's times not yet used
  bool has_step_ = false;
  double step_ = 0;
  bool left_ctrl_ = false, right_ctrl_ = false;
};

// An input file or a recording, read as the run goes. A bad line is
// reported once, when the run reaches it, as "FILE:LINE: what is wrong"
// through `on_error`, and the file gives nothing more.
class ZOInputFile {
 public:
  using ErrorHandler = std::function<void(const std::string&)>;
  // `name` is how messages call the file; open() reports a file that
  // cannot be read.
  ZOInputFile(const std::string& path, const std::string& name, ErrorHandler on_error);
  bool is_open() const { return static_cast<bool>(file_); }

  void deliver(int frame);
  bool step(int frame, double* seconds);
  bool next_time(int frame, double* seconds);
  bool names_frame_after(int frame);

 private:
  bool check(bool result = false);

  std::string name_;
  ErrorHandler on_error_;
  bool reported_ = false;
  std::ifstream file_;
  ZOReplayer replayer_;
};

// A run on a simulated clock, as kelvane-headless runs a game and as the
// web engine runs one for a test: every frame takes `dt` seconds (or the
// step an input file gives), input comes from a file, and chosen frames are
// saved as PNG files, so that two runs of a game and its input are the same
// frame for frame.
class ZOSimulatedDriver : public ZOClientDriver {
 public:
  struct Capture {
    int frame;
    std::string file;
  };

  ZOSimulatedDriver() = default;
  ~ZOSimulatedDriver() override;
  ZOSimulatedDriver(const ZOSimulatedDriver&) = delete;
  ZOSimulatedDriver& operator=(const ZOSimulatedDriver&) = delete;

  int frames = 0;  // 0: until the game quits
  double dt = 1.0 / 60;
  std::vector<Capture> captures;
  bool capture_failed = false;

  // Takes argv[*i] when it is an option of a simulated run, with its value
  // (moving *i past it): 1 when taken, 0 when it is no such option, -1 with
  // *error set when its value is bad.
  //   --frames N             stop after frame N
  //   --dt SECONDS           the time each frame takes
  //   --capture FRAME:FILE   save the window to FILE (PNG) after frame FRAME is drawn
  //   --input FILE           an input file: a frame's events come just before
  //                          it is drawn, after the step
  //   --replay FILE          a recording: a frame's events come where a window
  //                          gives them, while the frame before is presented
  //                          and before the simulation steps; the run ends
  //                          with the recording unless --frames is given, and
  //                          zo.Time() returns the recorded values, then the clock's
  // Either way the first frame's input comes before it is drawn.
  int take_option(int argc, const char* const* argv, int* i, std::string* error);
  // Opens the file --input or --replay named, if one did; false with *error
  // set when it cannot be read.
  bool open_input(std::string* error);
  bool has_input() const { return !input_name_.empty(); }
  bool replays() const { return window_order_; }

  double now() override;
  void before_render(int frame) override;
  void after_render(int frame) override;
  void after_present(int frame) override;
  double frame_time(double measured) override;
  void after_frame(int frame) override;

 protected:
  // The file an --input or --replay option names; false with *error set
  // when it may not be read. By default the name is the path.
  virtual bool input_path(const std::string& name, std::string* path, std::string* error);
  // A bad line of the input, "FILE:LINE: what is wrong", reached by the run.
  virtual void input_error(const std::string& message) = 0;

 private:
  static double replay_time(double seconds);

  std::string input_name_;
  std::unique_ptr<ZOInputFile> input_;
  bool window_order_ = false;
  bool until_input_ends_ = false;
  double clock_ = 0;
  int time_frame_ = 1;  // the frame zo.Time() values are read for
};
