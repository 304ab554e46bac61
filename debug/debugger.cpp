#include "debug/debugger.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/game_files.h"
#include "base/resource.h"
#include "base/util.h"
#include "debug/dap_channel.h"
#include "debug/lua_view.h"
#include "object/lua_state.h"
#include "profile/lua_sampler.h"

namespace {

// Instructions between two looks at the client while script code runs: a
// `pause` reaches a game stuck in a loop.
constexpr int kCountHookPeriod = 10000;
// How often the window is served while the game is stopped.
constexpr double kServePeriod = 0.016;
// Frame ids: the stopped thread's levels, then (when it is a coroutine) the
// main thread's.
constexpr int kMainThreadFrames = 100000;
// Tables with more children than this are shown page by page.
constexpr int kPageSize = 100;
// Seconds a game told to end may take to finish its frame.
constexpr double kEndingGrace = 3;

double clock_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Breakpoint {
  int id;
  int line;
  std::string condition, hit_condition, log_message;
  int hits = 0;
};

// The breakpoints of one file, by the file's base name: the engine names a
// script's chunk after it.
struct SourceBreakpoints {
  std::string path;  // as the client named it
  std::vector<Breakpoint> list;
};

enum class Step { kNone, kIn, kOver, kOut };

// What a variablesReference stands for while the game is stopped.
struct Ref {
  enum Kind { kLocals, kUpvalues, kGlobals, kValue } kind;
  lua_State* thread;
  int level;
  int value;  // kValue: the index of the value in the stop's table
};

struct Debugger {
  ZODapChannel channel;
  ZODebugHost host;
  bool active = false;
  std::atomic<int> seq{1};

  // The session.
  bool initialized = false;
  bool attached = false;  // the game runs under the hooks
  bool configured = false;
  bool launched = false;  // by `launch`: the game ends with the session
  bool got_launch = false;
  std::string program;
  std::vector<std::string> args;
  bool ending = false;
  double ending_since = 0;
  bool ended = false;  // the client has heard that the game ended

  lua_State* L = nullptr;
  bool hooked = false;
  bool jit_turned_off = false;

  std::map<std::string, SourceBreakpoints> sources;
  std::vector<bool> lines;  // lines[n]: a breakpoint sits on line n of some file
  int next_breakpoint_id = 1;
  bool break_on_errors = true;

  Step step = Step::kNone;
  lua_State* step_thread = nullptr;
  int step_depth = 0;
  // The line the step began on, and its caller's: a call that returns may
  // announce its caller's line again, and on one VM but not the other.
  int step_line = 0, step_caller_line = 0;
  long step_frame = 0;
  const char* step_reason = "step";
  long frame = 0;

  // While stopped.
  bool stopped = false;
  bool resume = false;
  lua_State* stopped_thread = nullptr;
  int base_level = 0;  // the first level of the stopped thread that is shown
  int refs_table = LUA_NOREF;
  std::vector<Ref> refs;
  std::string exception, exception_traceback;
  double stopped_seconds = 0;

  std::map<std::string, std::string> entries;  // chunk name -> name in the game
  std::vector<std::string> source_refs;         // sourceReference - 1 -> name in the game
};

Debugger& D() {
  static Debugger* d = new Debugger;  // never destroyed: its thread may outlive exit's destructors
  return *d;
}

void send(ZOJson message) {
  message.set("seq", D().seq++);
  D().channel.send(message);
}

void event(const char* name, ZOJson body = ZOJson::Object()) {
  send(ZOJson::Object().set("type", "event").set("event", name).set("body", std::move(body)));
}

void respond(const ZOJson& request, ZOJson body = ZOJson::Object()) {
  send(ZOJson::Object()
           .set("type", "response")
           .set("request_seq", request["seq"].integer(0))
           .set("success", true)
           .set("command", request["command"].str())
           .set("body", std::move(body)));
}

void refuse(const ZOJson& request, const std::string& message) {
  send(ZOJson::Object()
           .set("type", "response")
           .set("request_seq", request["seq"].integer(0))
           .set("success", false)
           .set("command", request["command"].str())
           .set("message", message)
           .set("body", ZOJson::Object().set(
                            "error", ZOJson::Object().set("id", 1).set("format", message).set("showUser", false))));
}

void output(const std::string& category, const std::string& text) {
  event("output", ZOJson::Object().set("category", category).set("output", text));
}

void log_observer(const char* line) {
  if (D().initialized) output("console", std::string(line) + "\n");
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ----- hooks ---------------------------------------------------------------

void hook(lua_State* L, lua_Debug* ar);

void install_hooks() {
  Debugger& d = D();
  if (!d.L || d.hooked) return;
  lua_sethook(d.L, hook, LUA_MASKLINE | LUA_MASKCOUNT, kCountHookPeriod);
  d.hooked = true;
#ifdef LUAJIT_VERSION
  // Compiled code runs no hooks: the whole compiler goes off while a client
  // is attached (through the game's jit.off, so the engine's fields take
  // their interpreter path too), and back on when it leaves.
  const int top = lua_gettop(d.L);
  lua_getglobal(d.L, "jit");
  if (lua_istable(d.L, -1)) {
    lua_getfield(d.L, -1, "status");
    if (lua_pcall(d.L, 0, 1, 0) == 0 && lua_toboolean(d.L, -1)) {
      lua_getfield(d.L, -2, "off");
      lua_pcall(d.L, 0, 0, 0);
      lua_getfield(d.L, -2, "flush");
      lua_pcall(d.L, 0, 0, 0);
      d.jit_turned_off = true;
    }
  }
  lua_settop(d.L, top);
#endif
}

void remove_hooks() {
  Debugger& d = D();
  if (!d.L || !d.hooked) return;
  lua_sethook(d.L, nullptr, 0, 0);
  d.hooked = false;
  if (d.jit_turned_off) {
    const int top = lua_gettop(d.L);
    lua_getglobal(d.L, "jit");
    if (lua_istable(d.L, -1)) {
      lua_getfield(d.L, -1, "on");
      lua_pcall(d.L, 0, 0, 0);
    }
    lua_settop(d.L, top);
    d.jit_turned_off = false;
  }
}

void rebuild_lines() {
  Debugger& d = D();
  d.lines.assign(1, false);
  for (const auto& s : d.sources)
    for (const Breakpoint& b : s.second.list) {
      if (b.line >= static_cast<int>(d.lines.size())) d.lines.resize(b.line + 1, false);
      d.lines[b.line] = true;
    }
}

void handle(const ZODapChannel::Item& item, lua_State* running);

// The first level worth showing: errors stop inside the engine's handler.
int first_lua_level(lua_State* L) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "S", &ar);
    if (strcmp(ar.what, "C") != 0) return level;
  }
  return 0;
}

void stop(lua_State* L, const char* reason, const std::string& text) {
  Debugger& d = D();
  d.stopped = true;
  d.resume = false;
  d.stopped_thread = L;
  d.base_level = first_lua_level(L);
  d.step = Step::kNone;
  const int top = lua_gettop(L);
  lua_checkstack(L, 20);
  lua_newtable(L);
  d.refs_table = luaL_ref(L, LUA_REGISTRYINDEX);
  ZOJson body = ZOJson::Object().set("reason", reason).set("threadId", 1).set("allThreadsStopped", true);
  if (!text.empty()) body.set("text", text).set("description", text);
  event("stopped", body);
  const double start = clock_seconds();
  double served = 0;
  while (!d.resume && d.attached) {
    ZODapChannel::Item item;
    if (d.channel.take(&item, kServePeriod)) handle(item, L);
    if (clock_seconds() - served >= kServePeriod) {
      served = clock_seconds();
      if (d.host.serve_window && !d.host.serve_window()) {
        // The window was closed: the game ends as it would have.
        if (d.host.quit) d.host.quit();
        break;
      }
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, d.refs_table);
  d.refs_table = LUA_NOREF;
  d.refs.clear();
  d.exception.clear();
  d.exception_traceback.clear();
  d.stopped = false;
  d.stopped_seconds += clock_seconds() - start;
  lua_settop(L, top);
}

// Whether a breakpoint's hit condition lets this hit stop: "N" or ">=N"
// from the Nth hit on, ">N", "==N" only the Nth, "%N" every Nth.
bool hit_condition_holds(const std::string& condition, int hits) {
  const char* p = condition.c_str();
  while (*p == ' ') ++p;
  std::string op;
  while (*p && strchr("<>=%", *p)) op += *p++;
  char* end;
  long n = strtol(p, &end, 10);
  if (end == p) return true;
  if (op.empty() || op == ">=") return hits >= n;
  if (op == ">") return hits > n;
  if (op == "==" || op == "=") return hits == n;
  if (op == "<") return hits < n;
  if (op == "<=") return hits <= n;
  if (op == "%") return n > 0 && hits % n == 0;
  return true;
}

// A log point's message with each {expression} replaced by its value.
std::string interpolate(lua_State* L, const std::string& message) {
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    size_t close;
    if (message[i] != '{' || (close = message.find('}', i)) == std::string::npos) {
      out += message[i];
      continue;
    }
    std::string error;
    if (zoDebugEvaluate(L, 0, message.substr(i + 1, close - i - 1), false, &error)) {
      out += lua_isstring(L, -1) && !lua_isnumber(L, -1) ? lua_tostring(L, -1) : zoDebugDescribe(L, -1, "").value;
      lua_pop(L, 1);
    } else {
      out += "{" + error + "}";
    }
    i = close;
  }
  return out;
}

// Whether the game stopped at the breakpoint.
bool on_breakpoint(lua_State* L, Breakpoint& b) {
  if (!b.condition.empty()) {
    std::string error;
    if (!zoDebugEvaluate(L, 0, b.condition, false, &error)) {
      output("console", "Breakpoint condition `" + b.condition + "`: " + error + "\n");
      return false;
    }
    const bool holds = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!holds) return false;
  }
  ++b.hits;
  if (!b.hit_condition.empty() && !hit_condition_holds(b.hit_condition, b.hits)) return false;
  if (!b.log_message.empty()) {
    output("console", interpolate(L, b.log_message) + "\n");
    return false;
  }
  stop(L, "breakpoint", "");
  return true;
}

void on_line(lua_State* L, lua_Debug* ar) {
  Debugger& d = D();
  const int line = ar->currentline;
  const bool marked = line > 0 && line < static_cast<int>(d.lines.size()) && d.lines[line];
  if (!marked && d.step == Step::kNone) return;
  lua_getinfo(L, "S", ar);
  if (ar->source[0] != '@') return;  // the engine's own scripts are stepped over
  if (marked) {
    auto s = d.sources.find(base_name(ar->source + 1));
    if (s != d.sources.end())
      for (Breakpoint& b : s->second.list)
        // One that does not stop leaves the line to a step in progress.
        if (b.line == line && on_breakpoint(L, b)) return;
  }
  bool here = false;
  switch (d.step) {
    case Step::kNone:
      break;
    case Step::kIn:
      here = true;
      break;
    case Step::kOver:
    case Step::kOut:
      // Back in the engine since the step began (the function returned
      // to it): the next line of the game is the place.
      if (d.frame != d.step_frame) {
        here = true;
      } else if (L == d.step_thread) {
        const int depth = zoDebugDepth(L);
        if (d.step == Step::kOver)
          here = depth < d.step_depth || (depth == d.step_depth && line != d.step_line);
        else
          here = depth < d.step_depth - 1 || (depth == d.step_depth - 1 && line != d.step_caller_line);
      }
      break;
  }
  if (here) stop(L, d.step_reason, "");
}

void hook(lua_State* L, lua_Debug* ar) {
  Debugger& d = D();
  // A game told to end that has not reached the end of its frame within a
  // few seconds is stuck in a loop: it is unwound by an error.
  if (d.ending && ar->event == LUA_HOOKCOUNT && clock_seconds() - d.ending_since > kEndingGrace)
    luaL_error(L, "The debugger ended the game");
  // A state has one hook: while it is ours, a profile's samples on PUC Lua
  // are taken from it.
  if (ar->event == LUA_HOOKCOUNT && zoLuaSamplerWantsCountHook()) zoLuaSamplerCountHook(L, ar);
  if (d.stopped || !d.attached) return;
  if (ar->event == LUA_HOOKLINE) {
    on_line(L, ar);
  } else if (ar->event == LUA_HOOKCOUNT && d.channel.waiting()) {
    ZODapChannel::Item item;
    while (!d.stopped && d.channel.take(&item, 0)) handle(item, L);
  }
}

void on_error(lua_State* L) {
  Debugger& d = D();
  if (!d.attached || !d.break_on_errors || d.stopped || d.ending) return;
  const char* message = lua_tostring(L, 1);
  d.exception = message ? message : "(error object is not a string)";
  d.exception_traceback.clear();
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "traceback");
    lua_pushstring(L, "");
    lua_pushinteger(L, 2);
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) {
      d.exception_traceback = lua_tostring(L, -1);
      d.exception_traceback.erase(0, d.exception_traceback.find_first_not_of('\n'));
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // exceptionInfo asks for them while stopped; stop() clears them after.
  stop(L, "exception", d.exception);
}

// ----- requests ------------------------------------------------------------

ZOJson capabilities() {
  return ZOJson::Object()
      .set("supportsConfigurationDoneRequest", true)
      .set("supportsConditionalBreakpoints", true)
      .set("supportsHitConditionalBreakpoints", true)
      .set("supportsLogPoints", true)
      .set("supportsEvaluateForHovers", true)
      .set("supportsSetVariable", true)
      .set("supportsExceptionInfoRequest", true)
      .set("supportsTerminateRequest", true)
      .set("supportsDelayedStackTraceLoading", true)
      .set("exceptionBreakpointFilters",
           ZOJson::Array().push(
               ZOJson::Object().set("filter", "error").set("label", "Script errors").set("default", true)));
}

// The source of a chunk, as the client opens it: a folder game's file by its
// path, an archive game's by its name there, with a reference to ask for it.
ZOJson source_of(const char* chunk) {
  Debugger& d = D();
  auto known = d.entries.find(chunk);
  const std::string entry = known != d.entries.end() ? known->second : chunk;
  ZOJson source = ZOJson::Object().set("name", base_name(entry));
  if (zoGameIsArchive()) {
    size_t ref = 0;
    while (ref < d.source_refs.size() && d.source_refs[ref] != entry) ++ref;
    if (ref == d.source_refs.size()) d.source_refs.push_back(entry);
    source.set("path", entry).set("sourceReference", static_cast<int>(ref + 1));
  } else {
    char real[PATH_MAX];
    const std::string path = zoResourcePath(entry.c_str(), "");
    source.set("path", realpath(path.c_str(), real) ? std::string(real) : path);
  }
  return source;
}

int add_ref(Ref ref) {
  D().refs.push_back(ref);
  return static_cast<int>(D().refs.size());
}

// The thread and level a frame id names.
bool frame_of(long id, lua_State** thread, int* level) {
  Debugger& d = D();
  if (!d.stopped) return false;
  if (id >= kMainThreadFrames) {
    *thread = zoLuaState();
    *level = static_cast<int>(id - kMainThreadFrames);
  } else {
    *thread = d.stopped_thread;
    *level = static_cast<int>(id) - 1;
  }
  lua_Debug ar;
  return *level >= 0 && lua_getstack(*thread, *level, &ar);
}

ZOJson variable(lua_State* L, const std::string& name) {
  ZODebugValue v = zoDebugDescribe(L, -1, name);
  int ref = 0;
  if (v.has_children && D().refs_table != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, D().refs_table);
    lua_pushvalue(L, -2);
    const int index = static_cast<int>(lua_objlen(L, -2)) + 1;
    lua_rawseti(L, -2, index);
    lua_pop(L, 1);
    ref = add_ref({Ref::kValue, nullptr, 0, index});
  }
  ZOJson shown = ZOJson::Object()
                    .set("name", v.name)
                    .set("value", v.value)
                    .set("type", v.type)
                    .set("variablesReference", ref);
  // A big table is given as pages: the client asks for a slice at a time.
  if (ref && lua_istable(L, -1)) {
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pop(L, 1);
      ++count;
    }
    if (count > kPageSize) shown.set("indexedVariables", count);
  }
  return shown;
}

void collect(lua_State* L, const std::string& name, void* data) {
  static_cast<ZOJson*>(data)->push(variable(L, name));
}

void stack_trace(const ZOJson& request) {
  Debugger& d = D();
  const int start = static_cast<int>(request["arguments"]["startFrame"].integer(0, 0, INT_MAX));
  const int levels = static_cast<int>(request["arguments"]["levels"].integer(0, 0, INT_MAX));
  ZOJson frames = ZOJson::Array();
  int index = 0, total = 0;
  auto add_thread = [&](lua_State* L, int first, long id_base) {
    lua_Debug ar;
    for (int level = first; lua_getstack(L, level, &ar); ++level, ++total) {
      if (index++ < start || (levels > 0 && static_cast<int>(frames.size()) >= levels)) continue;
      lua_getinfo(L, "Snl", &ar);
      ZOJson frame = ZOJson::Object().set("id", id_base + level).set("line", std::max(ar.currentline, 0)).set("column", 1);
      std::string name = ar.name ? ar.name : strcmp(ar.what, "main") == 0 ? "(main chunk)" : "(function)";
      if (strcmp(ar.what, "C") == 0) {
        frame.set("name", name + " [C]").set("presentationHint", "subtle");
      } else if (ar.source[0] == '@') {
        frame.set("name", name).set("source", source_of(ar.source + 1));
      } else {
        frame.set("name", name + " [" + ar.short_src + "]").set("presentationHint", "subtle");
      }
      frames.push(frame);
    }
  };
  add_thread(d.stopped_thread, d.base_level, 1);
  lua_State* main = zoLuaState();
  if (main && main != d.stopped_thread) {
    // A coroutine: the thread that resumed it goes on below it.
    if (index++ >= start && (levels == 0 || static_cast<int>(frames.size()) < levels))
      frames.push(ZOJson::Object().set("id", kMainThreadFrames - 1).set("name", "(coroutine resumed)")
                      .set("line", 0).set("column", 0).set("presentationHint", "label"));
    ++total;
    add_thread(main, 0, kMainThreadFrames);
  }
  respond(request, ZOJson::Object().set("stackFrames", frames).set("totalFrames", total));
}

void scopes(const ZOJson& request) {
  lua_State* thread;
  int level;
  if (!frame_of(request["arguments"]["frameId"].integer(0), &thread, &level)) return refuse(request, "no such frame");
  ZOJson list = ZOJson::Array();
  list.push(ZOJson::Object().set("name", "Locals").set("presentationHint", "locals").set("expensive", false)
                .set("variablesReference", add_ref({Ref::kLocals, thread, level, 0})));
  list.push(ZOJson::Object().set("name", "Upvalues").set("expensive", false)
                .set("variablesReference", add_ref({Ref::kUpvalues, thread, level, 0})));
  list.push(ZOJson::Object().set("name", "Globals").set("expensive", true)
                .set("variablesReference", add_ref({Ref::kGlobals, thread, level, 0})));
  respond(request, ZOJson::Object().set("scopes", list));
}

const Ref* ref_of(const ZOJson& request) {
  long id = request["arguments"]["variablesReference"].integer(0);
  if (!D().stopped || id < 1 || id > static_cast<long>(D().refs.size())) return nullptr;
  return &D().refs[id - 1];
}

// Pushes the value a Ref::kValue or kGlobals stands for.
void push_container(lua_State* L, const Ref& ref) {
  if (ref.kind == Ref::kGlobals) {
    zoDebugPushGlobals(ref.thread, ref.level);
    if (ref.thread != L) lua_xmove(ref.thread, L, 1);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, D().refs_table);
    lua_rawgeti(L, -1, ref.value);
    lua_remove(L, -2);
  }
}

void variables(const ZOJson& request, lua_State* L) {
  const Ref* ref = ref_of(request);
  if (!ref) return refuse(request, "no such variables");
  const Ref r = *ref;  // refs grow while the answer is made
  const ZOJson& args = request["arguments"];
  const int start = static_cast<int>(args["start"].integer(0, 0, INT_MAX));
  const int count = static_cast<int>(args["count"].integer(0, 0, INT_MAX));
  ZOJson list = ZOJson::Array();
  const int top = lua_gettop(L);
  lua_checkstack(L, 20);
  if (r.kind == Ref::kLocals || r.kind == Ref::kUpvalues) {
    // Values of another thread's frame are moved to the stopped thread to be
    // described and kept.
    struct Move {
      lua_State* to;
      ZOJson* list;
    } move{L, &list};
    auto visit = [](lua_State* from, const std::string& name, void* data) {
      Move* m = static_cast<Move*>(data);
      lua_pushvalue(from, -1);
      if (from != m->to) lua_xmove(from, m->to, 1);
      m->list->push(variable(m->to, name));
      lua_pop(m->to, 1);
    };
    if (r.kind == Ref::kLocals)
      zoDebugLocals(r.thread, r.level, visit, &move);
    else
      zoDebugUpvalues(r.thread, r.level, visit, &move);
  } else if (args["filter"].str() != "named") {
    // A paged table's children all count as indexed ones.
    push_container(L, r);
    zoDebugChildren(L, -1, start, count, collect, &list);
  }
  lua_settop(L, top);
  respond(request, ZOJson::Object().set("variables", list));
}

void evaluate(const ZOJson& request, lua_State* L) {
  Debugger& d = D();
  const ZOJson& args = request["arguments"];
  const std::string context = args["context"].str("repl");
  lua_State* thread = L;
  int level = 0;
  if (d.stopped) {
    if (args.has("frameId") && !frame_of(args["frameId"].integer(0), &thread, &level))
      return refuse(request, "no such frame");
    if (!args.has("frameId")) level = d.base_level;
  } else if (L) {
    return refuse(request, "the game is running: pause it first");
  } else {
    // Between frames: the main state's globals.
    thread = d.L;
    if (!thread) return refuse(request, "the game has not started");
    level = -1;
  }
  if (thread != L && L) return refuse(request, "evaluate in a frame of the stopped thread");
  std::string error;
  const int top = lua_gettop(thread);
  if (!zoDebugEvaluate(thread, level, args["expression"].str(), context == "repl", &error))
    return refuse(request, error);
  ZOJson v = variable(thread, "");
  lua_settop(thread, top);
  ZOJson body = ZOJson::Object()
                    .set("result", v["value"].str())
                    .set("type", v["type"].str())
                    .set("variablesReference", v["variablesReference"].integer(0));
  if (v.has("indexedVariables")) body.set("indexedVariables", v["indexedVariables"].integer(0));
  respond(request, body);
}

void set_variable(const ZOJson& request, lua_State* L) {
  const Ref* ref = ref_of(request);
  if (!ref) return refuse(request, "no such variables");
  const Ref r = *ref;
  const ZOJson& args = request["arguments"];
  const std::string name = args["name"].str();
  lua_State* thread = r.kind == Ref::kValue ? L : r.thread;
  const int level = r.kind == Ref::kValue ? D().base_level : r.level;
  if (thread != L) return refuse(request, "only the stopped thread's variables can be set");
  const int top = lua_gettop(L);
  std::string error;
  if (!zoDebugEvaluate(L, level, args["value"].str(), false, &error)) return refuse(request, error);
  ZOJson shown = variable(L, name);
  bool ok;
  if (r.kind == Ref::kLocals || r.kind == Ref::kUpvalues) {
    ok = zoDebugSetLocal(L, level, name, r.kind == Ref::kUpvalues, &error);
  } else {
    push_container(L, r);
    lua_insert(L, -2);
    ok = zoDebugSetChild(L, -2, name, &error);
  }
  lua_settop(L, top);
  if (!ok) return refuse(request, error);
  respond(request, ZOJson::Object()
                       .set("value", shown["value"].str())
                       .set("type", shown["type"].str())
                       .set("variablesReference", shown["variablesReference"].integer(0)));
}

void set_breakpoints(const ZOJson& request) {
  Debugger& d = D();
  const ZOJson& args = request["arguments"];
  std::string path = args["source"]["path"].str(args["source"]["name"].str());
  if (path.empty()) return refuse(request, "setBreakpoints needs a source path");
  SourceBreakpoints& s = d.sources[base_name(path)];
  s.path = path;
  s.list.clear();
  ZOJson answer = ZOJson::Array();
  const ZOJson& wanted = args["breakpoints"];
  for (size_t i = 0; i < wanted.size(); ++i) {
    const ZOJson& w = wanted[i];
    Breakpoint b{d.next_breakpoint_id++, static_cast<int>(w["line"].integer(0, 0, 1 << 24)), w["condition"].str(),
                 w["hitCondition"].str(), w["logMessage"].str()};
    const bool ok = b.line > 0;
    if (ok) s.list.push_back(b);
    ZOJson shown = ZOJson::Object().set("id", b.id).set("verified", ok).set("line", b.line)
                       .set("source", ZOJson::Object().set("path", path));
    if (!ok) shown.set("message", "not a line");
    answer.push(shown);
  }
  if (s.list.empty()) d.sources.erase(base_name(path));
  rebuild_lines();
  respond(request, ZOJson::Object().set("breakpoints", answer));
}

void source(const ZOJson& request) {
  Debugger& d = D();
  const long ref = request["arguments"]["sourceReference"].integer(0);
  if (ref < 1 || ref > static_cast<long>(d.source_refs.size())) return refuse(request, "no such source");
  const std::string path = zoResourcePath(d.source_refs[ref - 1].c_str(), "");
  ZOResource* resource = zoOpenResource(path.c_str());
  int size = 0;
  char* text = resource ? zoReadResourceAll(resource, &size) : nullptr;
  if (resource) zoCloseResource(resource);
  if (!text) return refuse(request, "cannot read " + d.source_refs[ref - 1]);
  std::string content(text, size);
  free(text);
  respond(request, ZOJson::Object().set("content", content).set("mimeType", "text/x-lua"));
}

// The client is gone or going: the game runs on as if none had come (its
// hooks come off between frames, where the state is idle).
void let_go(lua_State* running) {
  Debugger& d = D();
  d.attached = false;
  d.initialized = false;
  d.configured = false;
  d.sources.clear();
  rebuild_lines();
  d.step = Step::kNone;
  d.resume = true;
  if (!running) remove_hooks();
}

void end_game() {
  Debugger& d = D();
  if (!d.ending) d.ending_since = clock_seconds();
  d.ending = true;
  d.resume = true;
  d.step = Step::kNone;
  if (d.host.quit) d.host.quit();
}

void begin_step(Step step, lua_State* thread) {
  Debugger& d = D();
  d.step = step;
  d.step_thread = thread;
  d.step_depth = thread ? zoDebugDepth(thread) - (thread == d.stopped_thread ? d.base_level : 0) : 0;
  d.step_line = d.step_caller_line = 0;
  lua_Debug ar;
  for (int i = 0; i < 2 && thread && lua_getstack(thread, d.base_level + i, &ar); ++i) {
    lua_getinfo(thread, "l", &ar);
    (i == 0 ? d.step_line : d.step_caller_line) = ar.currentline;
  }
  d.step_frame = d.frame;
  d.step_reason = "step";
  d.resume = true;
}

void handle_request(const ZOJson& request, lua_State* running) {
  Debugger& d = D();
  const std::string command = request["command"].str();
  if (command == "initialize") {
    d.initialized = true;
    respond(request, capabilities());
    event("initialized");
  } else if (!d.initialized && command != "disconnect") {
    refuse(request, "the session has not been initialised");
  } else if (command == "launch" || command == "attach") {
    if (command == "launch" && (!d.channel.stdio() || d.got_launch))
      return refuse(request, "this engine runs its game already: attach to it");
    if (command == "launch") {
      d.program = request["arguments"]["program"].str();
      if (d.program.empty()) return refuse(request, "launch needs a `program`: a game folder or archive");
      const ZOJson& args = request["arguments"]["args"];
      for (size_t i = 0; i < args.size(); ++i)
        if (args[i].is_string()) d.args.push_back(args[i].str());
      d.launched = true;
    }
    d.got_launch = true;
    d.attached = true;
    if (!running) install_hooks();
    respond(request);
  } else if (command == "setBreakpoints") {
    set_breakpoints(request);
  } else if (command == "setExceptionBreakpoints") {
    const ZOJson& filters = request["arguments"]["filters"];
    d.break_on_errors = false;
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i].str() == "error") d.break_on_errors = true;
    respond(request);
  } else if (command == "configurationDone") {
    d.configured = true;
    respond(request);
  } else if (command == "threads") {
    respond(request, ZOJson::Object().set("threads", ZOJson::Array().push(
                                                         ZOJson::Object().set("id", 1).set("name", "main"))));
  } else if (command == "continue") {
    d.resume = true;
    respond(request, ZOJson::Object().set("allThreadsContinued", true));
  } else if (command == "next" || command == "stepIn" || command == "stepOut") {
    if (!d.stopped) return refuse(request, "the game is not stopped");
    begin_step(command == "next" ? Step::kOver : command == "stepIn" ? Step::kIn : Step::kOut, d.stopped_thread);
    respond(request);
  } else if (command == "pause") {
    respond(request);
    if (d.stopped) return;
    if (running) {
      stop(running, "pause", "");
    } else {
      // Between frames: the next line the game runs.
      begin_step(Step::kIn, nullptr);
      d.step_reason = "pause";
    }
  } else if (command == "stackTrace") {
    if (!d.stopped) return refuse(request, "the game is not stopped");
    stack_trace(request);
  } else if (command == "scopes") {
    scopes(request);
  } else if (command == "variables") {
    variables(request, running);
  } else if (command == "evaluate") {
    evaluate(request, running);
  } else if (command == "setVariable") {
    if (!d.stopped) return refuse(request, "the game is not stopped");
    set_variable(request, running);
  } else if (command == "exceptionInfo") {
    if (d.exception.empty()) return refuse(request, "the game did not stop on an error");
    respond(request, ZOJson::Object()
                         .set("exceptionId", "error")
                         .set("description", d.exception)
                         .set("breakMode", "always")
                         .set("details", ZOJson::Object().set("message", d.exception).set("stackTrace",
                                                                                          d.exception_traceback)));
  } else if (command == "source") {
    source(request);
  } else if (command == "terminate") {
    respond(request);
    end_game();
  } else if (command == "disconnect") {
    const bool terminate = request["arguments"]["terminateDebuggee"].boolean(d.launched);
    respond(request);
    if (terminate) end_game();
    // The client closes the connection; until it does, another is refused.
    let_go(running);
  } else {
    refuse(request, "unknown request '" + command + "'");
  }
}

void handle(const ZODapChannel::Item& item, lua_State* running) {
  Debugger& d = D();
  switch (item.kind) {
    case ZODapChannel::Item::kMessage:
      if (item.message["type"].str() == "request")
        handle_request(item.message, running);
      else
        refuse(item.message, "only requests are understood");
      break;
    case ZODapChannel::Item::kBadMessage:
      refuse(ZOJson::Object(), item.error);
      break;
    case ZODapChannel::Item::kConnected:
      break;
    case ZODapChannel::Item::kClosed:
      if (!item.error.empty()) zoLog("Debugger: the client's messages cannot be read (%s); it is let go", item.error.c_str());
      // A launched game ends with its editor; an attached one goes on.
      if (d.launched || d.channel.stdio()) end_game();
      let_go(running);
      break;
  }
}

// While a client is attached, what the game prints shows in its console too.
int print(lua_State* L) {
  std::string line;
  const int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t length;
    const char* s = lua_tolstring(L, -1, &length);
    if (!s) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    if (i > 1) line += '\t';
    line.append(s, length);
    lua_pop(L, 1);
  }
  line += '\n';
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
  if (D().initialized) output("stdout", line);
  return 0;
}

}  // namespace

bool zoDebuggerStart(int port, const ZODebugHost& host, std::string* error) {
  Debugger& d = D();
  d.host = host;
  if (!(port == 0 ? d.channel.open_stdio(error) : d.channel.listen(port, error))) return false;
  d.active = true;
  // Any other way out (a fatal script error, a bad option) is a failure.
  atexit([] { zoDebuggerEnd(1); });
  zoSetLogObserver(log_observer);
  zoLuaSetErrorObserver(on_error);
  return true;
}

bool zoDebuggerAttached() { return D().attached; }

bool zoDebuggerWaitForLaunch(std::string* program, std::vector<std::string>* args, std::string* error) {
  Debugger& d = D();
  while (!(d.got_launch && d.configured)) {
    ZODapChannel::Item item;
    if (!d.channel.take(&item, 1)) continue;
    handle(item, nullptr);
    if (d.ending) {
      *error = "the debugger's client left before the game started";
      return false;
    }
  }
  *program = d.program;
  *args = d.args;
  return true;
}

void zoDebuggerStateReady(lua_State* L) {
  Debugger& d = D();
  if (!d.active) return;
  d.L = L;
  lua_pushcfunction(L, print);
  lua_setglobal(L, "print");
  if (d.attached) install_hooks();
}

void zoDebuggerStateEnding(lua_State* L) {
  Debugger& d = D();
  if (!d.active || d.L != L) return;
  remove_hooks();
  d.L = nullptr;
  d.entries.clear();
}

void zoDebuggerScriptLoaded(const char* chunk, const std::string& entry) {
  if (D().active) D().entries[chunk] = entry;
}

void zoDebuggerFrame() {
  Debugger& d = D();
  if (!d.active) return;
  ++d.frame;
  ZODapChannel::Item item;
  while (d.channel.take(&item, 0)) handle(item, nullptr);
  // A pause that no line of the game's own has answered for a frame (a game
  // whose frames run only the engine's scripts) stops between frames.
  if (d.attached && d.L && d.step == Step::kIn && strcmp(d.step_reason, "pause") == 0 && d.frame - d.step_frame > 1)
    stop(d.L, "pause", "");
  if (d.attached && !d.hooked) install_hooks();
  if (!d.attached && d.hooked) remove_hooks();
}

bool zoDebuggerStopped() { return D().stopped; }

double zoDebuggerStoppedSeconds() { return D().stopped_seconds; }

void zoDebuggerEnd(int status) {
  Debugger& d = D();
  if (!d.active || !d.initialized || d.ended) return;
  d.ended = true;
  event("exited", ZOJson::Object().set("exitCode", status));
  event("terminated");
}
