// binding_bench [OPS]: the loops of the plain-Lua floor
// (peer-bench/lua51/binding_floor.lua) run in the engine's real script host
// on engine objects, so that each figure can be set beside the floor's
// operation of the same shape:
//   node_read    if node.x then ... end       a field of the object's own type
//   node_write   node.x = i
//   fwd_read     if tr.angle then ... end     tr a translate node wrapping a
//   fwd_write    tr.angle = i                 rotate node: the field is found
//                                             down the wrap chain
//   method       s = s + layer:Size()         a C method of the object
//   fwd_method   s = s + wrap:Size()          the same through a wrap node
//   tag_fwd_read other.tag = i                 fwd_read while the loop stores a
//                if tr.angle then ... end     game's own field on another
//                                             engine object (a C call each)
// beside the floor's ud_read, ud_write (a userdata with the C function
// `type` as __index and __newindex) and cmethod (str:len(), a C function
// found through an __index table). Each loop runs 5 times after a warm-up;
// medians in ns per operation from os.clock(), printed as one RESULT line.
// bench/binding/compare.sh runs it interleaved with the floor. BENCH_ONLY=name
// runs one loop only (to count its instructions with perf stat, say);
// BENCH_JIT_OFF=1 runs every loop with LuaJIT's compiler off (jit.off()).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/resource.h"
#include "host/lua_host.h"
#include "object/binding.h"
#include "support/bench_files.h"

static const char* const script = R"(
local OPS = tonumber(os.getenv("BENCH_OPS")) or 1000000
local REPS = 5
local clock = os.clock

local t = {x = 1.5, y = 2.5}
local node = zo.Translate(nil, 1.5, 2.5)
local tr = zo.Rotate(zo.SceneNode(), 30):Translate(1, 2)
local layer = zo.Layer(zo.SceneNode())
local wrap = zo.Wrap(layer)

if os.getenv("BENCH_JIT_OFF") and jit then jit.off() end

local loops = {}
loops.empty = function()
  local s = 0
  for i = 1, OPS do s = s + i end
  return s
end
loops.tread = function()
  local s, tt = 0, t
  for i = 1, OPS do s = s + tt.x end
  return s
end
loops.twrite = function()
  local tt = t
  for i = 1, OPS do tt.x = i end
  return tt.x
end
loops.node_read = function()
  local n, u = 0, node
  for i = 1, OPS do if u.x then n = n + 1 end end
  return n
end
loops.node_write = function()
  local u = node
  for i = 1, OPS do u.x = i end
  return 0
end
loops.fwd_read = function()
  local n, u = 0, tr
  for i = 1, OPS do if u.angle then n = n + 1 end end
  return n
end
loops.fwd_write = function()
  local u = tr
  for i = 1, OPS do u.angle = i end
  return 0
end
local other = zo.SceneNode()
loops.tag_fwd_read = function()
  local n, u, o = 0, tr, other
  for i = 1, OPS do
    o.tag = i
    if u.angle then n = n + 1 end
  end
  return n
end
loops.method = function()
  local s, l = 0, layer
  for i = 1, OPS do s = s + l:Size() end
  return s
end
loops.fwd_method = function()
  local s, w = 0, wrap
  for i = 1, OPS do s = s + w:Size() end
  return s
end

local order = {"empty", "tread", "twrite", "node_read", "node_write", "fwd_read", "fwd_write", "tag_fwd_read", "method", "fwd_method"}
if os.getenv("BENCH_ONLY") then order = {os.getenv("BENCH_ONLY")} end

local function median(list)
  table.sort(list)
  local n = #list
  if n % 2 == 1 then return list[(n + 1) / 2] end
  return (list[n / 2] + list[n / 2 + 1]) / 2
end

local parts = {"RESULT", "binding", "engine=kelvane", "ops=" .. OPS, "reps=" .. REPS}
local sink = 0
for _, name in ipairs(order) do
  local f = loops[name]
  sink = sink + f()
  local times = {}
  for r = 1, REPS do
    collectgarbage()
    local c0 = clock()
    sink = sink + f()
    times[r] = (clock() - c0) * 1e9 / OPS
  end
  parts[#parts + 1] = string.format("%s_ns=%.4g", name, median(times))
end
io.stderr:write("sink ", sink, "\n")
print(table.concat(parts, " "))
)";

int main(int argc, char** argv) {
  if (argc > 1) setenv("BENCH_OPS", argv[1], 1);
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_temp_dir();
  write_text(dir + "/config.lua", "zo.config.short_name = 'bench'\n");
  zoSetResourcePrefix(dir.c_str());
  zoLuaSetup();
  lua_State* L = zoLuaState();
  int status = luaL_dostring(L, script);
  if (status) fprintf(stderr, "%s\n", lua_tostring(L, -1));
  zoLuaTeardown();
  remove_dir(dir);
  return status ? 1 : 0;
}
