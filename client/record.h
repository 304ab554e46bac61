// Recording a run: every input event with the frame it reaches the game in,
// every frame's time step and every value zo.Time() returns, written in the
// text of client/replay.h while the game runs, so that a recording survives
// a crash of the game and kelvane-headless --replay repeats the run.
#pragma once

#include <cstdio>
#include <string>

#include "client/client.h"
#include "client/replay.h"

// Wraps the driver of a run and records it. At most one recorder is open at
// a time: it installs itself as the client's input observer and the time
// hook of zo.Time(), and takes both back when destroyed.
class ZORecorder : public ZOClientDriver, public ZOInputObserver {
 public:
  // `inner` must outlive the recorder.
  explicit ZORecorder(ZOClientDriver& inner);
  ~ZORecorder() override;
  ZORecorder(const ZORecorder&) = delete;
  ZORecorder& operator=(const ZORecorder&) = delete;

  // Creates (or empties) the file and writes its first comment line; false
  // with *error set when it cannot be written.
  bool open(const std::string& path, const std::string& game_dir, std::string* error);

  bool headless() const override { return inner_.headless(); }
  void window_size(int* width, int* height) override { inner_.window_size(width, height); }
  double now() override { return inner_.now(); }
  void before_render(int frame) override;
  void after_render(int frame) override;
  void after_present(int frame) override;
  double frame_time(double measured) override;
  void after_frame(int frame) override;

  void key(int glfw_key, int action, int mods) override;
  void text(const std::string& utf8) override;
  void mouse_button(int glfw_button, int action, float x, float y) override;
  void mouse_move(float x, float y) override;
  void resize(int width, int height) override;

  // Records one value of zo.Time().
  void time(double seconds);

 private:
  // Writes one record; `flush` pushes it to the file at once (input events
  // are on disk before the game sees them).
  void write(const ZOReplayRecord& record, bool flush);

  ZOClientDriver& inner_;
  FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
  bool closed_ = false;
  // The frame that records made now belong to: the one drawn next.
  int frame_ = 1;
};
