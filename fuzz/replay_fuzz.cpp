// Input files and recordings for kelvane-headless: every text is either
// refused with the number of a line it has, or accepted; what is accepted
// is written back as the recorder writes it and must read back the same.
// The replayer, read frame by frame as a run reads it, must give what the
// whole text parses to, and refuse it with the same error. Typed text that
// is accepted is what a keyboard types: UTF-8, no zero byte, not too long.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/replay.h"
#include "image/utf8.h"

static bool same(const ZOReplayRecord& a, const ZOReplayRecord& b) {
  return a.frame == b.frame && a.kind == b.kind && a.code == b.code && a.x == b.x && a.y == b.y &&
         a.width == b.width && a.height == b.height && a.seconds == b.seconds && a.text == b.text;
}

static bool typed_text(const std::string& text) {
  if (text.empty() || text.size() > kMaxReplayText) return false;
  for (size_t i = 0; i < text.size();) {
    uint32_t code_point;
    const int length = zoUtf8Next(text.data() + i, text.size() - i, &code_point);
    if (code_point == 0 || (length == 1 && code_point >= 0x80)) return false;
    i += length;
  }
  return true;
}

[[noreturn]] static void differs(const char* what, int frame) {
  fprintf(stderr, "the replayer's %s of frame %d differ from the parse\n", what, frame);
  abort();
}

// Asks for every frame the records name, in order, the way --input asks
// (step, times, events) or the way --replay does (events, step, times).
static void replay(const std::string& text, const std::vector<ZOReplayRecord>& records) {
  std::istringstream in(text);
  ZOReplayer replayer(in);
  for (size_t i = 0, end; i < records.size(); i = end) {
    int frame = records[i].frame;
    std::vector<double> times;
    std::string events, expected_events;
    bool has_step = false;
    double step = 0;
    for (end = i; end < records.size() && records[end].frame == frame; ++end) {
      const ZOReplayRecord& r = records[end];
      if (r.kind == ZOReplayRecord::STEP)
        has_step = true, step = r.seconds;
      else if (r.kind == ZOReplayRecord::TIME)
        times.push_back(r.seconds);
      else
        expected_events += zoFormatReplayRecord(r) + "\n";
    }
    if (!replayer.names_frame_after(frame - 1)) differs("frames", frame);
    bool events_first = frame % 2 == 0;
    ZOReplayRecord e;
    if (events_first)
      while (replayer.next_event(frame, &e)) events += zoFormatReplayRecord(e) + "\n";
    double seconds;
    if (replayer.step(frame, &seconds) != has_step || (has_step && seconds != step)) differs("steps", frame);
    for (double t : times)
      if (!replayer.next_time(frame, &seconds) || seconds != t) differs("times", frame);
    if (replayer.next_time(frame, &seconds)) differs("times", frame);
    if (!events_first)
      while (replayer.next_event(frame, &e)) events += zoFormatReplayRecord(e) + "\n";
    if (events != expected_events) differs("events", frame);
    if (replayer.held_bytes() != 0) differs("held bytes", frame);
  }
  if (replayer.names_frame_after(records.empty() ? 0 : records.back().frame) || !replayer.error().empty()) {
    fprintf(stderr, "the replayer reads more than the parse: %s\n", replayer.error().c_str());
    abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ZOReplayRecord> records;
  std::string error;
  if (!zoParseReplay(text, &records, &error)) {
    // Read to its end, the replayer meets the same bad line.
    std::istringstream in(text);
    ZOReplayer replayer(in);
    if (replayer.names_frame_after(1000000000) || replayer.error() != error) {
      fprintf(stderr, "the replayer refuses with '%s', the parse with '%s'\n", replayer.error().c_str(),
              error.c_str());
      abort();
    }
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    char* end;
    long line = strtol(error.c_str(), &end, 10);
    if (line < 1 || static_cast<size_t>(line) > lines || end[0] != ':' || end[1] != ' ' || end[2] == '\0') {
      fprintf(stderr, "refusal without a line of the text: %s\n", error.c_str());
      abort();
    }
    return 0;
  }
  std::string written;
  for (const ZOReplayRecord& r : records) {
    if (r.kind == ZOReplayRecord::TEXT && !typed_text(r.text)) {
      fprintf(stderr, "accepted text a keyboard cannot type: %s\n", zoFormatReplayRecord(r).c_str());
      abort();
    }
    written += zoFormatReplayRecord(r) + "\n";
  }
  std::vector<ZOReplayRecord> back;
  if (!zoParseReplay(written, &back, &error)) {
    fprintf(stderr, "the written text does not read back (%s):\n%s", error.c_str(), written.c_str());
    abort();
  }
  if (back.size() != records.size()) abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (!same(records[i], back[i])) {
      fprintf(stderr, "record %zu changed: %s\n", i, zoFormatReplayRecord(back[i]).c_str());
      abort();
    }
  replay(text, records);
  return 0;
}
