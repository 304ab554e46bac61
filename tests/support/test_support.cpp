/*
 * Runs programs and closures in forked children and collects what they write, and makes the
 * temporary directories and files that tests use. start_process sends the child's output to a
 * temporary file, wait_for_output polls that file while the child runs, and wait_process reaps the
 * child, reads the file and deletes it, so it comes last and once for each Child. in_child forks
 * without exec and passes a string back over a pipe, and peak_growth_kb sends its measurement
 * through it as text.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the Xs, so this has to be a writable array.
  char pattern[] = "/tmp/kelvane-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, and an exception leaving
  // a destructor would end the process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << contents;
  return p.string();
}

void use_temp_home() {
  // Removed only by the process that made it: a death test's child also
  // runs static destructors when it exits.
  struct Home {
    // A pointer, so that the destructor can choose not to delete it; a plain member would be
    // destroyed in a forked child too.
    TempDir* dir = new TempDir;
    pid_t owner = getpid();
    ~Home() {
      if (getpid() == owner) delete dir;
    }
  };
  static Home home;
  setenv("HOME", home.dir->path().c_str(), 1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_of(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // The search goes on one character after each match's start, so overlapping matches count: "aa"
  // occurs twice in "aaa".
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

Child start_process(const std::vector<std::string>& argv, const RunOptions& options) {
  Child child;
  char name[] = "/tmp/kelvane-output-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  child.output_file = name;
  // When both streams use one descriptor they share its file offset, so their writes follow each
  // other instead of overwriting.
  int error_fd = fd;
  if (options.separate_error) {
    char error_name[] = "/tmp/kelvane-error-XXXXXX";
    error_fd = mkstemp(error_name);
    if (error_fd < 0) throw std::runtime_error("mkstemp failed");
    child.error_file = error_name;
  }
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fd, 1);
    dup2(error_fd, 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // In sanitizer builds the GL driver leaks a little from a module it has
    // unloaded by the time leaks are reported, which no suppression can name;
    // the engine's own leaks are caught by the unit tests, which draw nothing.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    // Placed last, because a later sanitizer option overrides an earlier one; options.env is
    // applied after it and can still replace the whole variable.
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    for (const auto& [key, value] : options.env) {
      if (value.empty())
        unsetenv(key.c_str());
      else
        setenv(key.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fd);
  if (error_fd != fd) close(error_fd);
  return child;
}

RunResult wait_process(Child& child, double timeout_seconds) {
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  int wstatus = 0;
  for (;;) {
    pid_t r = waitpid(child.pid, &wstatus, WNOHANG);
    if (r == child.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      // The blocking wait reaps the killed child, so no zombie stays and the output file is no
      // longer growing when it is read.
      waitpid(child.pid, &wstatus, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!result.timed_out && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.output = read_file(child.output_file);
  unlink(child.output_file.c_str());
  if (!child.error_file.empty()) {
    result.error = read_file(child.error_file);
    unlink(child.error_file.c_str());
  }
  return result;
}

bool wait_for_output(const Child& child, const std::string& text, double timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (read_file(child.output_file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  Child child = start_process(argv, options);
  return wait_process(child, options.timeout_seconds);
}

std::string in_child(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return "(child failed)";
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string answer = work();
    size_t at = 0;
    while (at < answer.size()) {
      // write may take only part of the answer, so the loop continues from the first byte not yet
      // sent.
      ssize_t n = write(fds[1], answer.data() + at, answer.size() - at);
      if (n <= 0) _exit(2);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  // read reports the end only when no write end is open, so keeping this one would make the loop
  // below wait forever.
  close(fds[1]);
  std::string answer;
  char buffer[4096];
  // Reading comes before waitpid: a child with an answer larger than the pipe's buffer blocks in
  // write until someone reads.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(child failed)";
  return answer;
}

long peak_growth_kb(const std::function<void()>& work) {
  const std::string answer = in_child([&] {
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    work();
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a high-water mark, so work that stays below the peak already reached gives 0.
    return std::to_string(after.ru_maxrss - before.ru_maxrss);
  });
  return answer.empty() || answer[0] == '(' ? -1 : std::stol(answer);
}

EndOnExit::~EndOnExit() {
  // waitpid returns 0 only for a child that is still running; for one already collected it returns
  // -1 and nothing is killed.
  if (child_->pid > 0 && waitpid(child_->pid, nullptr, WNOHANG) == 0) {
    kill(child_->pid, SIGKILL);
    wait_process(*child_, 30);
  }
}
