#!/bin/sh
# Runs the engine's binding benchmark and the plain PUC Lua 5.1 floor
# (peer-bench/lua51/binding_floor.lua) interleaved, ROUNDS times, and prints
# the medians over the rounds with the engine's ratios to the floor's
# operation of the same shape (net of the empty loop).
#
#   bench/binding/compare.sh [ROUNDS]          (default 5)
#   bench/binding/compare.sh instructions      instructions per operation instead,
#                                              counted by valgrind: the same on a
#                                              busy machine as on a quiet one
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

if [ "$1" = instructions ]; then
  # Each loop alone, 6 x 200,000 times (a warm-up and five runs), less the
  # empty loop's count.
  floor=$(mktemp)
  trap 'rm -f "$floor"' EXIT INT TERM
  sed 's/^local order = {.*$/local order = { os.getenv("ONLY") }/' "$peer/lua51/binding_floor.lua" > "$floor"
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' | tr -d ,; }
  ops=200000
  e0=$(BENCH_OPS=$ops BENCH_ONLY=empty count "$root/build/bench/binding_bench")
  f0=$(ONLY=empty count lua5.1 "$floor" $ops)
  printf "%-12s %10s   %-10s %10s %8s\n" engine instr floor instr ratio
  for pair in node_read:ud_read fwd_read:ud_read node_write:ud_write fwd_write:ud_write \
              method:cmethod fwd_method:cmethod; do
    e=${pair%%:*} f=${pair##*:}
    ie=$(BENCH_OPS=$ops BENCH_ONLY=$e count "$root/build/bench/binding_bench")
    if_=$(ONLY=$f count lua5.1 "$floor" $ops)
    awk -v e="$e" -v f="$f" -v a="$((ie - e0))" -v b="$((if_ - f0))" -v n="$((6 * ops))" \
      'BEGIN { printf "%-12s %10.0f   %-10s %10.0f %8.2f\n", e, a / n, f, b / n, a / b }'
  done
  exit 0
fi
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
