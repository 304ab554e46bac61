// The trace file: spans of engine work written as complete events of the
// trace event format (JSON that Chromium's trace viewer and Perfetto open).
// A span of code reports itself in one line, which costs one test of a flag
// while no trace is being written:
//
//   ZOTraceScope scope("physics step");  // from here to the end of the block
//
// Names given to ZOTraceScope must outlive the trace (string literals). The
// profiler (profile/) opens and closes the file; everything here runs on the
// engine's one thread.
#pragma once

#include <string>

// True while a trace file is open. Read it before calling anything below.
extern bool zo_trace_on;

// The tracks of the trace: the engine's spans, the spans scripts mark and
// the frame phases on one, the sampled stacks of Lua on the other.
enum ZOTraceTrack { kZOTraceMain = 1, kZOTraceSamples = 2 };

// Opens `path` for a new trace (replacing the file) and writes its head;
// false with `error` set when the file cannot be made. The trace is closed
// when the process exits, however it exits (zoAbort included), if nobody
// closed it before.
bool zoTraceOpen(const std::string& path, std::string* error);
// Ends every open span now, writes the tail, closes the file and logs
// "Profile written to <path>"; false with `error` set when a write failed
// (the file is closed either way). Does nothing, successfully, when no
// trace is open.
bool zoTraceClose(std::string* error);
// The file being written; empty while none is.
const std::string& zoTracePath();
// Called by zoTraceClose before anything is ended, while the trace is still
// open (the sampler ends its stacks there). May be null.
extern void (*zo_trace_before_close)();

// Microseconds since the trace was opened.
double zoTraceNow();

// A span of the main track, from now until zoTraceEnd(token) with the token
// this returns. Ending a span ends the script spans still open inside it. A
// token of a trace closed since is ignored, so a span may outlive its trace.
unsigned zoTraceBegin(const char* name);
void zoTraceEnd(unsigned token);

class ZOTraceScope {
 public:
  explicit ZOTraceScope(const char* name) : token_(zo_trace_on ? zoTraceBegin(name) : 0) {}
  ~ZOTraceScope() {
    if (token_) zoTraceEnd(token_);
  }
  ZOTraceScope(const ZOTraceScope&) = delete;
  ZOTraceScope& operator=(const ZOTraceScope&) = delete;

 private:
  unsigned token_;
};

// A span a script marks (the name is copied). zoTraceEndScript ends the
// innermost one still open, and does nothing when there is none: the engine
// span a script span began in ends it when it ends first.
void zoTraceBeginScript(const std::string& name);
void zoTraceEndScript();

// A span already measured, on `track`; `args` is a JSON object's members
// ("\"file\":\"main.lua\"") or empty.
void zoTraceComplete(ZOTraceTrack track, const std::string& name, double start, double end, const std::string& args);
// A value drawn as a graph over time ("Lua memory", in KB).
void zoTraceCounter(const char* name, double value);

// `text` as a JSON string, quotes included: control characters escaped and
// bytes that are no UTF-8 replaced by U+FFFD, so that any file name or
// script text makes valid JSON.
std::string zoTraceJSONString(const std::string& text);
