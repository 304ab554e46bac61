// The options of a simulated run (--frames, --dt, --capture, --input,
// --replay), which the web engine takes from the page's address: any words
// are either taken with values in range, refused with a message, or left
// to the caller, and the parse never reads past the last word.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/replay.h"

namespace {

class Run : public ZOSimulatedDriver {
 protected:
  void input_error(const std::string&) override {}
};

[[noreturn]] void broken(const char* what, const std::string& word) {
  fprintf(stderr, "%s: '%s'\n", what, word.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  // Words are the text's lines.
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      words.emplace_back();
    else
      words.back() += static_cast<char>(data[i]);
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const int argc = static_cast<int>(argv.size());
  Run run;
  for (int i = 0; i < argc; ++i) {
    const int at = i;
    std::string error;
    const int taken = run.take_option(argc, argv.data(), &i, &error);
    if (i >= argc || i < at || i > at + 1) broken("moved past the words", words[at]);
    if (taken < 0 && error.empty()) broken("refused without a message", words[at]);
    if (taken == 0 && i != at) broken("left a word it took", words[at]);
    if (taken > 0 && i != at + 1) broken("took an option without its value", words[at]);
  }
  if (run.frames < 0 || !(run.dt > 0) || !std::isfinite(run.dt)) broken("out of range", "--frames or --dt");
  for (const ZOSimulatedDriver::Capture& c : run.captures)
    if (c.frame < 1 || c.file.empty()) broken("a capture out of range", c.file);
  return 0;
}
