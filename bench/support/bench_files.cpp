/*
 * Builds and removes scratch directories for benchmarks; setup failures end the process, whereas a
 * failed removal is only reported.
 */
#include "support/bench_files.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

std::string make_temp_dir() {
  // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
  // literal.
  char pattern[] = "/tmp/kelvane-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    perror("mkdtemp");
    exit(1);
  }
  return pattern;
}

void remove_dir(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) fprintf(stderr, "could not remove %s: %s\n", path.c_str(), ec.message().c_str());
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  // fclose counts too, since buffered text may fail to reach the disk only then.
  if (!f || fputs(text.c_str(), f) < 0 || fclose(f) != 0) {
    perror(path.c_str());
    exit(1);
  }
}

std::string make_bench_game(const std::string& main_lua) {
  std::string dir = make_temp_dir();
  write_text(dir + "/config.lua", "zo.config.short_name = 'kelvanebench'\nzo.config.vsync = false\n");
  write_text(dir + "/main.lua", main_lua);
  setenv("HOME", dir.c_str(), 1);
  return dir;
}
