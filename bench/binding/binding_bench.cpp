// Prints the cost of a field read, a field write and a method call on a
// registered object, next to the same operations on a plain Lua table, all
// timed by the same Lua loop in the engine's real script host.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/lua_host.h"
#include "host/resource.h"
#include "object/binding.h"
#include "support/bench_files.h"

class BenchThing : public ZOObject {
 public:
  float x;
};
ZO_DECLARE_TYPE(BenchThing);
ZO_TYPE(BenchThing, "bench.Thing", "zo.Object");
ZO_FIELD(BenchThing, x);

static int bench_get(lua_State* L) {
  lua_pushnumber(L, zo_expect_BenchThing(L, 1)->x);
  return 1;
}
ZO_METHOD(BenchThing, Get, bench_get);

static const char* const script = R"(
local n = 5000000
local clock = os.clock
local function time(f)
  local best = math.huge
  for round = 1, 3 do
    local t0 = clock()
    f()
    best = math.min(best, clock() - t0)
  end
  return best / n * 1e9
end
local function empty() for i = 1, n do end end
local base = time(empty)

local obj = bench.Thing(1)
local tab = {x = 1, Get = function(self) return self.x end}
local sink = 0
local results = {
  {"field read",  time(function() for i = 1, n do sink = obj.x end end),
                  time(function() for i = 1, n do sink = tab.x end end)},
  {"field write", time(function() for i = 1, n do obj.x = i end end),
                  time(function() for i = 1, n do tab.x = i end end)},
  {"method call", time(function() for i = 1, n do sink = obj:Get() end end),
                  time(function() for i = 1, n do sink = tab:Get() end end)},
}
print(string.format("%-12s %12s %12s %8s", "operation", "object ns", "table ns", "ratio"))
for _, r in ipairs(results) do
  local o, t = r[2] - base, r[3] - base
  print(string.format("%-12s %12.1f %12.1f %8.1f", r[1], o, t, o / t))
end
)";

int main() {
  static std::string dir;  // the resource prefix is kept by reference
  dir = make_temp_dir();
  write_text(dir + "/config.lua", "zo.config.short_name = 'bench'\n");
  zoSetResourcePrefix(dir.c_str());
  zoLuaSetup();
  lua_State* L = zoLuaState();
  if (luaL_dostring(L, script)) {
    fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 1;
  }
  zoLuaTeardown();
  remove_dir(dir);
  return 0;
}
