// Reading back a trace file (base/trace.h) with the engine's own JSON reader.
#pragma once

#include <string>

// One line per distinct event, sorted: "<ph> <tid> <name>" ("X 1 frame",
// "X 2 spin (main.lua:1)"). "invalid: <reason>" when the file is no JSON
// or an event lacks its fields, "unreadable" when it cannot be read.
std::string trace_summary(const std::string& path);
