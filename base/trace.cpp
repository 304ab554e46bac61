/*
 * Collects spans, counters and already measured events as JSON text in one buffer and passes it to
 * a file in pieces. Engine and script spans share a single stack, and a span produces its event
 * only when it ends, with its start and duration, so an inner span is written before the one
 * around it. Opening a trace starts a new generation, whose number is the token handed out for
 * engine spans. Closing runs the hook, ends what is still open and only then writes the tail,
 * which keeps the event array well formed.
 */
#include "base/trace.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/util.h"

bool zo_trace_on = false;
void (*zo_trace_before_close)() = nullptr;

namespace {

using Clock = std::chrono::steady_clock;

// The text goes to the file in pieces of about this size: a long run never
// holds its whole trace in memory.
constexpr size_t kFlushSize = 1 << 16;

struct Span {
  const char* name;     // an engine span's (static) name, or null
  std::string copied;   // a script span's name
  double start;
};

struct Trace {
  FILE* file = nullptr;
  std::string path;
  std::string pending;  // written text not yet handed to the file
  bool first = true;    // no event written yet
  int error = 0;        // errno of the first failed write, or 0
  Clock::time_point opened;
  unsigned generation = 0;  // tokens of spans carry it
  std::vector<Span> spans;  // open spans of the main track, outermost first
  // Must match the entries of `spans` with a non-null name: zoTraceEnd relies on it to know that
  // its search down the stack will find one.
  size_t engine_spans = 0;  // how many of them are the engine's
} trace;

void flush_pending() {
  if (trace.pending.empty() || !trace.file) return;
  // Only the first failure is kept, with EIO standing in when errno is 0. The text is dropped even
  // after a failed write, so the buffer cannot grow without end.
  if (fwrite(trace.pending.data(), 1, trace.pending.size(), trace.file) != trace.pending.size() && !trace.error)
    trace.error = errno ? errno : EIO;
  trace.pending.clear();
}

void emit(const std::string& event) {
  // The separator goes before an event, not after it, so the last one leaves no trailing comma,
  // which JSON forbids.
  trace.pending += trace.first ? "\n" : ",\n";
  trace.first = false;
  trace.pending += event;
  if (trace.pending.size() >= kFlushSize) flush_pending();
}

std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string complete_event(int track, const std::string& quoted_name, const char* category, double start, double end,
                           const std::string& args) {
  // `quoted_name` already carries its quotes and escapes, and `args` is pasted in as it is, so
  // both must be valid JSON when they get here.
  std::string e = "{\"ph\":\"X\",\"pid\":1,\"tid\":" + std::to_string(track) + ",\"name\":" + quoted_name +
                  ",\"cat\":\"" + category + "\",\"ts\":" + number(start) + ",\"dur\":" + number(end - start);
  if (!args.empty()) e += ",\"args\":{" + args + "}";
  return e + "}";
}

void metadata(const char* what, int track, const char* name) {
  emit(std::string("{\"ph\":\"M\",\"pid\":1,\"tid\":") + std::to_string(track) + ",\"name\":\"" + what +
       "\",\"args\":{\"name\":\"" + name + "\"}}");
}

void end_top_span(double now) {
  // `s` refers into the vector, so the event has to be built before pop_back.
  Span& s = trace.spans.back();
  if (s.name) {
    emit(complete_event(kZOTraceMain, zoTraceJSONString(s.name), "engine", s.start, now, ""));
    --trace.engine_spans;
  } else {
    emit(complete_event(kZOTraceMain, zoTraceJSONString(s.copied), "script", s.start, now, ""));
  }
  trace.spans.pop_back();
}

void close_at_exit() {
  std::string error;
  if (zo_trace_on && !zoTraceClose(&error)) zoLog("%s", error.c_str());
}

// Length of the UTF-8 sequence at `p` (of `left` bytes), or 0 when none starts there.
size_t utf8_length(const unsigned char* p, size_t left) {
  size_t n;
  unsigned min;
  unsigned code;
  if (p[0] < 0x80) return 1;
  if ((p[0] & 0xE0) == 0xC0) n = 2, min = 0x80, code = p[0] & 0x1F;
  else if ((p[0] & 0xF0) == 0xE0) n = 3, min = 0x800, code = p[0] & 0x0F;
  else if ((p[0] & 0xF8) == 0xF0) n = 4, min = 0x10000, code = p[0] & 0x07;
  else return 0;
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // is never read past it.
  if (n > left) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms, surrogates and values beyond Unicode. E2 82 AC gives 0x2, then 0x82,
  // then 0x20AC, which is at least 0x800, so the length is 3; C0 80 gives 0, below 0x80, and is
  // refused.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string zoTraceJSONString(const std::string& text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
    } else if (size_t n = utf8_length(p + i, text.size() - i)) {
      out.append(text, i, n);
      i += n;
    } else {
      // Replaces one byte and resumes at the next, so a lone E2 82 at the end becomes two
      // replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out + "\"";
}

bool zoTraceOpen(const std::string& path, std::string* error) {
  if (zo_trace_on) {
    *error = "A profile is already being written to " + trace.path;
    return false;
  }
  FILE* file = fopen(path.c_str(), "w");
  if (!file) {
    *error = "Error opening " + path + " for writing: " + strerror(errno);
    return false;
  }
  static bool registered = false;
  // Registered once per process; if atexit fails, the next open tries again.
  if (!registered) registered = atexit(close_at_exit) == 0;
  trace.file = file;
  trace.path = path;
  trace.pending = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[";
  trace.first = true;
  trace.error = 0;
  trace.opened = Clock::now();
  // The first trace gets 1, which leaves 0 free for ZOTraceScope to mean that no span was begun.
  ++trace.generation;
  trace.spans.clear();
  trace.engine_spans = 0;
  zo_trace_on = true;
  metadata("process_name", 0, "Kelvane");
  metadata("thread_name", kZOTraceMain, "Engine");
  metadata("thread_name", kZOTraceSamples, "Lua (sampled)");
  return true;
}

bool zoTraceClose(std::string* error) {
  if (!zo_trace_on) return true;
  // The flag is still set here, so events the hook reports are accepted and land before the tail.
  // The hook must not call zoTraceClose, which would call it again.
  if (zo_trace_before_close) zo_trace_before_close();
  const double now = zoTraceNow();
  while (!trace.spans.empty()) end_top_span(now);
  // Appended directly because emit would put a comma in front.
  trace.pending += "\n]}\n";
  flush_pending();
  // stdio may hold text back until now, so a full disk can show up first in the flush or the
  // close; both results count towards success.
  if (fflush(trace.file) != 0 && !trace.error) trace.error = errno ? errno : EIO;
  if (fclose(trace.file) != 0 && !trace.error) trace.error = errno ? errno : EIO;
  const bool ok = trace.error == 0;
  if (ok)
    zoLog("Profile written to %s", trace.path.c_str());
  else
    *error = "Error writing " + trace.path + ": " + strerror(trace.error);
  trace.file = nullptr;
  trace.path.clear();
  trace.spans.clear();
  zo_trace_on = false;
  return ok;
}

const std::string& zoTracePath() { return trace.path; }

double zoTraceNow() {
  return std::chrono::duration<double, std::micro>(Clock::now() - trace.opened).count();
}

// Does not test zo_trace_on itself; the caller must. The pointer is stored, not the text.
unsigned zoTraceBegin(const char* name) {
  trace.spans.push_back(Span{name, std::string(), zoTraceNow()});
  ++trace.engine_spans;
  return trace.generation;
}

void zoTraceEnd(unsigned token) {
  // Spans of one trace share the same token, so it tells traces apart, not spans: the innermost
  // engine span is the one ended, and callers must nest their calls. The engine_spans test keeps
  // the loop below from emptying the stack. With engine A, script b and script c open, c, b and A
  // end in that order at the same time.
  if (!zo_trace_on || token != trace.generation || trace.engine_spans == 0) return;
  const double now = zoTraceNow();
  // Script spans left open inside this one end with it.
  while (!trace.spans.back().name) end_top_span(now);
  end_top_span(now);
}

void zoTraceBeginScript(const std::string& name) {
  if (zo_trace_on) trace.spans.push_back(Span{nullptr, name, zoTraceNow()});
}

void zoTraceEndScript() {
  // An engine span on top stops this, so a script cannot end a span it did not begin.
  if (zo_trace_on && !trace.spans.empty() && !trace.spans.back().name) end_top_span(zoTraceNow());
}

void zoTraceComplete(ZOTraceTrack track, const std::string& name, double start, double end, const std::string& args) {
  // Leaves the span stack alone, so it may be called whatever is open.
  if (zo_trace_on) emit(complete_event(track, zoTraceJSONString(name), "lua", start, end, args));
}

void zoTraceCounter(const char* name, double value) {
  if (!zo_trace_on) return;
  emit(std::string("{\"ph\":\"C\",\"pid\":1,\"tid\":") + std::to_string(kZOTraceMain) + ",\"name\":" +
       zoTraceJSONString(name) + ",\"ts\":" + number(zoTraceNow()) + ",\"args\":{\"KB\":" + number(value) + "}}");
}
