#!/bin/sh
# Runs the engine's binding benchmark and the plain PUC Lua 5.1 floor
# (peer-bench/lua51/binding_floor.lua) interleaved, ROUNDS times, and prints
# the medians over the rounds with the engine's ratios to the floor's
# operation of the same shape (net of the empty loop).
#
#   bench/binding/compare.sh [ROUNDS]          (default 5)
#
# Needs build/bench/binding_bench, lua5.1 and the peer benchmarks beside the
# repository (PEER_BENCH overrides the place).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-5}
peer=${PEER_BENCH:-$root/../shared/peer-bench}
out=${OUT:-/tmp/kelvane-binding-compare.txt}
[ -x "$root/build/bench/binding_bench" ] || { echo "build build/bench/binding_bench first" >&2; exit 1; }
: > "$out"
for round in $(seq "$rounds"); do
  "$root/build/bench/binding_bench" 2>/dev/null | grep '^RESULT' >> "$out"
  lua5.1 "$peer/lua51/binding_floor.lua" 2>/dev/null | grep '^RESULT' >> "$out"
done
lua5.1 - "$out" <<'LUA'
local engine, floor = {}, {}
for line in io.lines(arg[1]) do
  local fields = {}
  for k, v in line:gmatch("(%S+)=(%S+)") do fields[k] = tonumber(v) or v end
  table.insert(line:find("engine=kelvane") and engine or floor, fields)
end
local function med(list, key)
  local v = {}
  for _, f in ipairs(list) do v[#v + 1] = f[key] end
  table.sort(v)
  local n = #v
  if n == 0 then return 0 end
  if n % 2 == 1 then return v[(n + 1) / 2] end
  return (v[n / 2] + v[n / 2 + 1]) / 2
end
local e0, f0 = med(engine, "empty_ns"), med(floor, "empty_ns")
print(string.format("medians of %d rounds, ns per operation net of the empty loop (engine %.1f, floor %.1f)",
  #engine, e0, f0))
print(string.format("%-12s %10s   %-10s %10s %8s", "engine", "ns", "floor", "ns", "ratio"))
local pairs_ = {
  {"tread", "tread"}, {"twrite", "twrite"},
  {"node_read", "ud_read"}, {"fwd_read", "ud_read"},
  {"node_write", "ud_write"}, {"fwd_write", "ud_write"},
  {"method", "cmethod"}, {"fwd_method", "cmethod"},
}
for _, p in ipairs(pairs_) do
  local a, b = med(engine, p[1] .. "_ns") - e0, med(floor, p[2] .. "_ns") - f0
  print(string.format("%-12s %10.1f   %-10s %10.1f %8.2f", p[1], a, p[2], b, a / b))
end
LUA
