#include "profile/lua_sampler.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/trace.h"
#include "base/util.h"

namespace {

constexpr double kInterval = 0.001;  // seconds between samples
constexpr int kMaxDepth = 64;        // frames of one sample, innermost kept
constexpr double kTopWindow = 1.0;   // seconds the overlay's figures cover
constexpr const char* kGCName = "(garbage collector)";

struct Function {
  std::string name;  // as the trace and the overlay show it
  std::string file;  // the chunk name without its "@"
  int line;          // where the function is defined
  bool named;        // by a caller, or as a main chunk
};

// Where a function is defined, by the address of its chunk's name: what a
// sample looks up first, with nothing to allocate. The address is checked
// against the name on every hit (a collected chunk's may be reused).
struct Where {
  const char* source;
  int line;
  bool operator==(const Where& o) const { return source == o.source && line == o.line; }
};
struct WhereHash {
  size_t operator()(const Where& w) const { return std::hash<const void*>()(w.source) ^ static_cast<size_t>(w.line); }
};

struct Counts {
  double total = 0, self = 0;  // seconds
};

struct Sampler {
  lua_State* L = nullptr;  // attached state, or null
  bool running = false;
  bool want_top = false;
  bool warned_hook = false;
  std::vector<Function> functions;
  std::unordered_map<std::string, int> ids;  // "<source>\n<line>" -> index in functions
  std::unordered_map<Where, int, WhereHash> seen;  // the same, by address
  int gc_id = -1;
  // The stack the last sample found, outermost first, and when each of its
  // frames was first seen there (trace time): the open spans of the trace.
  std::vector<int> open;
  std::vector<double> open_since;
  double window_start = 0;
  std::unordered_map<int, Counts> counting, shown;
  std::vector<int> frames;  // scratch
} sampler;

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int function_id(const std::string& key, const std::string& name, const std::string& file, int line, bool named) {
  auto found = sampler.ids.find(key);
  if (found != sampler.ids.end()) return found->second;
  const int id = static_cast<int>(sampler.functions.size());
  sampler.functions.push_back(Function{name, file, line, named});
  sampler.ids.emplace(key, id);
  return id;
}

std::string function_name(const lua_Debug& ar, const std::string& file) {
  const std::string where = file + ":" + std::to_string(ar.linedefined);
  if (ar.what && ar.what[0] == 'm') return "main chunk (" + file + ")";
  return (ar.name ? std::string(ar.name) : "function") + " (" + where + ")";
}

// A function is known by where it is defined. Its name is the one its
// caller gives it, which a tail call or a call from C leaves unknown: the
// first sample that finds one names it from then on.
int frame_id(const lua_Debug& ar) {
  const std::string file = ar.source + 1;
  const std::string key = file + "\n" + std::to_string(ar.linedefined);
  const bool named = ar.name || (ar.what && ar.what[0] == 'm');
  auto found = sampler.ids.find(key);
  const int id = found == sampler.ids.end()
                     ? function_id(key, function_name(ar, file), file, ar.linedefined, named)
                     : found->second;
  Function& f = sampler.functions[id];
  if (named && !f.named) {
    f.name = function_name(ar, file);
    f.named = true;
  }
  sampler.seen[Where{ar.source, ar.linedefined}] = id;
  return id;
}

// The function of the frame `ar` (of a game file) when a sample has seen it
// and named it before, else -1.
int known_frame(const lua_Debug& ar) {
  auto found = sampler.seen.find(Where{ar.source, ar.linedefined});
  if (found == sampler.seen.end()) return -1;
  const Function& f = sampler.functions[found->second];
  return f.named && f.file == ar.source + 1 ? found->second : -1;
}

// Ends the open spans from depth `keep` on, innermost first.
void end_spans(size_t keep, double now) {
  while (sampler.open.size() > keep) {
    const Function& f = sampler.functions[sampler.open.back()];
    std::string args;
    if (!f.file.empty())
      args = "\"file\":" + zoTraceJSONString(f.file) + ",\"line\":" + std::to_string(f.line);
    zoTraceComplete(kZOTraceSamples, f.name, sampler.open_since.back(), now, args);
    sampler.open.pop_back();
    sampler.open_since.pop_back();
  }
}

void rotate_window(double now) {
  if (now - sampler.window_start < kTopWindow) return;
  // A window in which nothing ran shows as empty.
  if (now - sampler.window_start >= 2 * kTopWindow) sampler.counting.clear();
  sampler.shown.swap(sampler.counting);
  sampler.counting.clear();
  sampler.window_start = now;
}

// The game's frames on L's stack now, outermost first, into sampler.frames.
void read_stack(lua_State* L, bool in_gc) {
  std::vector<int>& frames = sampler.frames;
  frames.clear();
  lua_Debug ar;
  for (int level = 0; static_cast<int>(frames.size()) < kMaxDepth && lua_getstack(L, level, &ar); ++level) {
    // "S" and "n" read the stack and push nothing: allowed where the VM
    // samples, which forbids changing the stack. "n" reads the caller's
    // code, which costs: only a function not named yet needs it.
    if (!lua_getinfo(L, "S", &ar) || !ar.source || ar.source[0] != '@') continue;
    const int known = known_frame(ar);
    if (known >= 0) {
      frames.push_back(known);
    } else {
      ar.name = nullptr;
      lua_getinfo(L, "n", &ar);
      frames.push_back(frame_id(ar));
    }
  }
  std::reverse(frames.begin(), frames.end());
  if (in_gc) {
    if (sampler.gc_id < 0) sampler.gc_id = function_id("", kGCName, "", 0, true);
    frames.push_back(sampler.gc_id);
  }
}

// `ticks`: the sampling intervals that passed since the last sample, which
// the stack found now stands for.
void take_sample(lua_State* L, int ticks, bool in_gc) {
  const double now = seconds();
  const double gap = ticks * kInterval;
  read_stack(L, in_gc);
  const std::vector<int>& frames = sampler.frames;
  if (zo_trace_on) {
    const double at = zoTraceNow();
    size_t same = 0;
    while (same < frames.size() && same < sampler.open.size() && frames[same] == sampler.open[same]) ++same;
    end_spans(same, at);
    for (size_t i = same; i < frames.size(); ++i) {
      sampler.open.push_back(frames[i]);
      sampler.open_since.push_back(at);
    }
  }
  if (sampler.want_top) {
    rotate_window(now);
    for (size_t i = 0; i < frames.size(); ++i) {
      // A recursive function counts once a sample.
      if (std::find(frames.begin(), frames.begin() + i, frames[i]) == frames.begin() + i)
        sampler.counting[frames[i]].total += gap;
    }
    if (!frames.empty()) sampler.counting[frames.back()].self += gap;
  }
}

void end_open_spans() { end_spans(0, zoTraceNow()); }

#ifdef LUAJIT_VERSION
void vm_callback(void*, lua_State* L, int ticks, int vmstate) {
  if (sampler.running) take_sample(L, ticks, vmstate == 'G');
}

// Line precision: compiled code looks for a due sample at each new line,
// so a long loop is sampled inside, not when it is left.
void start_vm(lua_State* L) { luaJIT_profile_start(L, "li1", vm_callback, nullptr); }
void stop_vm(lua_State* L) { luaJIT_profile_stop(L); }
#elif defined(__EMSCRIPTEN__)
// A page has no timer signals: no samples.
void start_vm(lua_State*) {}
void stop_vm(lua_State*) {}
#else
// PUC Lua: a timer signal every interval, sent to the engine's thread, sets
// a count hook of one instruction; the hook takes the sample and removes
// itself. Between samples no hook is set: a count hook that stays costs
// every instruction the interpreter runs.
volatile sig_atomic_t signals = 0;  // timer signals so far
sig_atomic_t signals_seen = 0;      // those counted when the game's code last stopped or was sampled
timer_t timer;
bool timer_made = false;

void on_timer(int) {
  if (!timer_made) return;
  ++signals;
  // Where another hook is set (a debugger's), its owner calls
  // zoLuaSamplerCountHook.
  lua_State* L = sampler.L;
  if (L && lua_gethook(L) == nullptr) lua_sethook(L, zoLuaSamplerCountHook, LUA_MASKCOUNT, 1);
}

void start_vm(lua_State* L) {
  if (lua_gethook(L) && lua_gethook(L) != zoLuaSamplerCountHook && !sampler.warned_hook) {
    sampler.warned_hook = true;
    zoLog("Lua samples are not taken while another hook is installed");
  }
  static bool handler_set = false;
  if (!handler_set) {
    struct sigaction action = {};
    action.sa_handler = on_timer;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    handler_set = sigaction(SIGPROF, &action, nullptr) == 0;
  }
  sigevent event = {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event._sigev_un._tid = gettid();  // glibc names no accessor for it
  signals_seen = signals;
  if (!handler_set || timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    zoLog("Lua samples are not taken: no timer (%s)", strerror(errno));
    return;
  }
  timer_made = true;
  const long nanoseconds = static_cast<long>(kInterval * 1e9);
  itimerspec every = {{0, nanoseconds}, {0, nanoseconds}};
  timer_settime(timer, 0, &every, nullptr);
}

void stop_vm(lua_State* L) {
  if (timer_made) timer_delete(timer);
  timer_made = false;
  if (lua_gethook(L) == zoLuaSamplerCountHook) lua_sethook(L, nullptr, 0, 0);
}
#endif

void set_running(bool run) {
  if (run == sampler.running || !sampler.L) return;
  sampler.running = run;
  if (run) {
    start_vm(sampler.L);
  } else {
    stop_vm(sampler.L);
    end_open_spans();
  }
}

}  // namespace

void zoLuaSamplerCountHook(lua_State* L, lua_Debug*) {
#if !defined(LUAJIT_VERSION) && !defined(__EMSCRIPTEN__)
  // One sample a signal: the hook goes (a coroutine made while it was set
  // copied it, and loses it here too).
  if (lua_gethook(L) == zoLuaSamplerCountHook) lua_sethook(L, nullptr, 0, 0);
  if (!sampler.running) return;
  // Signals that came while the game's code did not run stand for nothing;
  // those a long C function call let pass count, up to a few.
  const int ticks = std::min(4, static_cast<int>(signals - signals_seen));
  if (ticks <= 0) return;
  signals_seen = signals;
  take_sample(L, ticks, false);
#endif
}

bool zoLuaSamplerWantsCountHook() { return sampler.running; }

void zoLuaSamplerAttach(lua_State* L) {
  sampler.L = L;
  zo_trace_before_close = end_open_spans;
  zoLuaSamplerUpdate();
}

void zoLuaSamplerDetach() {
  set_running(false);
  sampler.L = nullptr;
}

void zoLuaSamplerUpdate() { set_running(zo_trace_on || sampler.want_top); }

void zoLuaSamplerWantTop(bool wanted) {
  if (wanted && !sampler.want_top) {
    sampler.counting.clear();
    sampler.shown.clear();
    sampler.window_start = seconds();
  }
  sampler.want_top = wanted;
  zoLuaSamplerUpdate();
}

void zoLuaSamplerIdle() {
  if (!sampler.running) return;
#if !defined(LUAJIT_VERSION) && !defined(__EMSCRIPTEN__)
  signals_seen = signals;
#endif
  if (!sampler.open.empty()) end_open_spans();
}

std::vector<ZOSampledFunction> zoLuaSamplerTop(int n) {
  rotate_window(seconds());
  std::vector<ZOSampledFunction> top;
  for (const auto& entry : sampler.shown)
    top.push_back({sampler.functions[entry.first].name, entry.second.total * 1000, entry.second.self * 1000});
  // Of two with the same total time, the caller (less time of its own)
  // comes first.
  std::sort(top.begin(), top.end(), [](const ZOSampledFunction& a, const ZOSampledFunction& b) {
    if (a.total_ms != b.total_ms) return a.total_ms > b.total_ms;
    return a.self_ms != b.self_ms ? a.self_ms < b.self_ms : a.name < b.name;
  });
  if (static_cast<int>(top.size()) > n) top.resize(n);
  return top;
}
