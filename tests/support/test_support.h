// Helpers for tests: throw-away game directories and running the engine's
// executables as child processes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `contents` to path()/name, creating directories on the way.
  std::string write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or -1 if killed by a signal or timed out
  bool timed_out = false;
  std::string output;  // standard output and standard error, interleaved
  std::string error;   // standard error alone, with RunOptions::separate_error
};

struct RunOptions {
  std::string cwd;
  std::map<std::string, std::string> env;  // added to (or, if empty value, removed from) the environment
  double timeout_seconds = 60;
  bool separate_error = false;  // standard error to RunResult::error, not output
};

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts a process in the background; wait_process collects it.
struct Child {
  int pid = -1;
  std::string output_file;
  std::string error_file;  // empty unless standard error is kept apart
};
Child start_process(const std::vector<std::string>& argv, const RunOptions& options = {});
RunResult wait_process(Child& child, double timeout_seconds);
// Waits until the child's output holds `text`; false on timeout.
bool wait_for_output(const Child& child, const std::string& text, double timeout_seconds);

// Ends `child` when the test leaves early (a failed assertion), so that no
// process outlives its test; one already collected is left alone.
class EndOnExit {
 public:
  explicit EndOnExit(Child* child) : child_(child) {}
  ~EndOnExit();
  EndOnExit(const EndOnExit&) = delete;
  EndOnExit& operator=(const EndOnExit&) = delete;

 private:
  Child* child_;
};

// Points HOME at a directory of this test process's own, removed when the
// process ends, so that saved state never reaches the real home directory.
// The engine fixes its data directory at first use, so every test of one
// process shares it.
void use_temp_home();

std::string read_file(const std::string& path);
// Number of times `needle` occurs in `haystack`.
int count_of(const std::string& haystack, const std::string& needle);

// Runs `work` in a forked child, so that nothing it does (a resource limit,
// memory it grows into) touches this process, and returns what `work`
// returned, or "(child failed)" if the child ended before answering.
std::string in_child(const std::function<std::string()>& work);
// The growth of the peak resident size, in kB, while `work` runs in a forked
// child (so that nothing this process did before counts), or -1 if the child
// failed.
long peak_growth_kb(const std::function<void()>& work);
