#!/bin/sh
# What profiling costs on the "flock" scene: each round runs every engine
# without and then with --profile (the trace goes to a scratch folder), and
# the medians over the rounds of each run's medians are printed with the
# ratio on/off: update_ms (zo.Advance, the game's Lua), frame_ms (the whole
# frame) and main_cpu_ms (the main thread's CPU time a frame).
#
#   bench/flock/profile_overhead.sh [ROUNDS] [ENGINE]...
#       default: 3 rounds of build/kelvane and build-puc/kelvane (those built)
#
# Runs on $DISPLAY when it is set, else under xvfb-run. Each round prints
# the machine's load first: other work blurs the figures, so measure with a
# load under 1. Needs the peer's sprite (../shared/peer-bench; PEER_BENCH
# overrides the place).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-3}
[ $# -gt 0 ] && shift
engines="$*"
if [ -z "$engines" ]; then
  for e in "$root/build/kelvane" "$root/build-puc/kelvane"; do [ -x "$e" ] && engines="$engines $e"; done
fi
peer=${PEER_BENCH:-$root/../shared/peer-bench}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/game" "$work/home"
cp "$here/game/"*.lua "$peer/assets/sprite.png" "$work/game/"

run() {
  if [ -n "$DISPLAY" ]; then
    HOME=$work/home ALSOFT_DRIVERS=null "$@" 2>/dev/null | grep '^RESULT' || true
  else
    HOME=$work/home ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x720x24" "$@" 2>/dev/null | grep '^RESULT' || true
  fi
}

: > "$work/results"
for round in $(seq "$rounds"); do
  echo "round $round, $(uptime | sed 's/.*load/load/')" >&2
  for engine in $engines; do
    run "$engine" "$work/game" | sed "s|^|engine_path=$engine profile=off |" >> "$work/results"
    run "$engine" --profile "$work/trace.json" "$work/game" | sed "s|^|engine_path=$engine profile=on |" >> "$work/results"
    # Each run's figures as they come, for a look at the spread.
    tail -n 2 "$work/results" | grep -o "profile=[a-z]*\|vm=[^ ]*\|update_ms_median=[^ ]*\|frame_ms_median=[^ ]*" |
      paste -sd' ' | sed 's/ profile=/\n  profile=/g; s/^/  /' >&2
  done
done

# Median over the rounds of a field, for one engine and profile setting.
awk '
  {
    key = ""; for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
    key = f["vm"] " " f["profile"]
    for (m = 1; m <= 3; ++m) { name = metric[m]; v[key, name, ++n[key, name]] = f[name] }
    vms[f["vm"]] = 1
  }
  BEGIN { metric[1] = "update_ms_median"; metric[2] = "frame_ms_median"; metric[3] = "main_cpu_ms" }
  function median(key, name,   count, i, j, t, a) {
    count = n[key, name]
    for (i = 1; i <= count; ++i) a[i] = v[key, name, i]
    for (i = 1; i <= count; ++i) for (j = i + 1; j <= count; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    if (count == 0) return 0
    return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
  }
  END {
    for (vm in vms) {
      line = vm ":"
      for (m = 1; m <= 3; ++m) {
        off = median(vm " off", metric[m]); on = median(vm " on", metric[m])
        line = line sprintf("  %s %.3f off, %.3f on (%+.1f%%)", metric[m], off, on, off > 0 ? 100 * (on / off - 1) : 0)
      }
      print line
    }
  }' "$work/results"
