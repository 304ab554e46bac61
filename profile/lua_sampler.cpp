#include "profile/lua_sampler.h"

#include <algorithm>
#include <chrono>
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
  double next_check = 0;  // PUC: no sample before this time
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
#else
// The one place the sampler installs and removes its hook. It takes the
// hook only where none is set, and removes only its own: another hook (a
// debugger's) keeps its place and may call zoLuaSamplerCountHook itself.
void set_count_hook(lua_State* L, bool on) {
  const lua_Hook current = lua_gethook(L);
  if (on && (current == nullptr || current == zoLuaSamplerCountHook)) {
    lua_sethook(L, zoLuaSamplerCountHook, LUA_MASKCOUNT, kZOSampleCheckInstructions);
  } else if (on && !sampler.warned_hook) {
    sampler.warned_hook = true;
    zoLog("Lua samples are not taken: another hook is installed");
  } else if (!on && current == zoLuaSamplerCountHook) {
    lua_sethook(L, nullptr, 0, 0);
  }
}

void start_vm(lua_State* L) {
  sampler.next_check = 0;
  set_count_hook(L, true);
}
void stop_vm(lua_State* L) { set_count_hook(L, false); }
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
#ifndef LUAJIT_VERSION
  // Coroutines made while sampling ran copied the hook; it goes once seen.
  if (!sampler.running) {
    set_count_hook(L, false);
    return;
  }
#endif
  const double now = seconds();
  // The first interval starts when the game's code does (zoLuaSamplerIdle
  // marks where it stopped).
  if (sampler.next_check == 0) sampler.next_check = now + kInterval;
  if (now < sampler.next_check) return;
  // A check that came late (a C function ran long) stands for the
  // intervals it missed, up to a few.
  const int ticks = std::min(4, 1 + static_cast<int>((now - sampler.next_check) / kInterval));
  sampler.next_check = now + kInterval;
  take_sample(L, ticks, false);
}

bool zoLuaSamplerWantsCountHook() { return sampler.running; }

void zoLuaSamplerRestoreHook() {
#ifndef LUAJIT_VERSION
  if (sampler.running && sampler.L) set_count_hook(sampler.L, true);
#endif
}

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
  sampler.next_check = 0;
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
