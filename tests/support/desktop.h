// The real client's window driven from outside, as its player would: keys
// and the pointer through xdotool, the clipboard through xclip. Needs the X
// display of the test.
#pragma once

#include <string>

// The standard output of a shell command, which is given at most
// `timeout_seconds` (its standard error is dropped).
std::string shell_output(const std::string& command, int timeout_seconds = 30);
// xdotool with `args` (shell words), as shell_output runs it.
std::string xdotool(const std::string& args, int timeout_seconds = 30);
// The id of the first visible window whose title matches the regular
// expression, waiting up to a minute for it; empty if none shows.
std::string find_window(const std::string& title_pattern = "^Kelvane$");
