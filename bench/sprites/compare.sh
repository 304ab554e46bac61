#!/bin/sh
# Runs the sprites scene on this engine and on the peer engine (LÖVE 11.4,
# JIT on and off) side by side, interleaved round by round, at 32 x 32 and
# at 8 x 8, and prints the medians over the rounds and the engine's ratios.
#
#   bench/sprites/compare.sh [ROUNDS] [N]          (defaults: 3 rounds, 10000 sprites)
#
# Needs build/kelvane (cmake --build build --target kelvane), the peer
# benchmarks in ../shared/peer-bench beside the repository (PEER_BENCH
# overrides the place) and `apt-get install -y love lua5.1 xvfb xauth`.
# Each run gets its own Xvfb display through xvfb-run. Raw RESULT lines go
# to $OUT (default /tmp/kelvane-sprites-compare.txt).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-3}
n=${2:-10000}
peer=${PEER_BENCH:-$root/../shared/peer-bench}
out=${OUT:-/tmp/kelvane-sprites-compare.txt}
engine=$root/build/kelvane
[ -x "$engine" ] || { echo "build $engine first" >&2; exit 1; }
[ -f "$peer/assets/sprite.png" ] || { echo "no peer benchmarks at $peer" >&2; exit 1; }

game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT INT TERM
cp "$here/game/config.lua" "$here/game/main.lua" "$game/"
cp "$peer/assets/sprite.png" "$game/"

xrun() { xvfb-run -a -s "-screen 0 1280x720x24" "$@" 2>/dev/null | grep '^RESULT' || true; }

: > "$out"
for round in $(seq "$rounds"); do
  for scale in 1 0.25; do
    echo "round $round, scale $scale" >&2
    HOME=$game BENCH_N=$n BENCH_SCALE=$scale ALSOFT_DRIVERS=null xrun "$engine" "$game" >> "$out"
    xrun love "$peer/love/sprites" n="$n" scale="$scale" jit=on >> "$out"
    xrun love "$peer/love/sprites" n="$n" scale="$scale" jit=off >> "$out"
  done
done
lua5.1 "$here/summarise.lua" "$out"
