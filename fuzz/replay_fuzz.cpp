// Input files and recordings for kelvane-headless: every text is either
// refused with the number of a line it has, or accepted; what is accepted
// is written back as the recorder writes it and must read back the same.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/replay.h"

static bool same(const ZOReplayRecord& a, const ZOReplayRecord& b) {
  return a.frame == b.frame && a.kind == b.kind && a.code == b.code && a.x == b.x && a.y == b.y &&
         a.width == b.width && a.height == b.height && a.seconds == b.seconds;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ZOReplayRecord> records;
  std::string error;
  if (!zoParseReplay(text, &records, &error)) {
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
  for (const ZOReplayRecord& r : records) written += zoFormatReplayRecord(r) + "\n";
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
  // The replayer's look-ups on whatever was accepted.
  ZOReplayer replayer(records);
  double seconds;
  for (const ZOReplayRecord& r : records) {
    replayer.step(r.frame, &seconds);
    replayer.next_time(r.frame, &seconds);
  }
  return 0;
}
