#!/bin/sh
# The "flock" scene (game logic in Lua: 2,000 boids and 4 A* searches a
# frame, then 6,000 node field writes) on this engine and on LÖVE 11.4 side
# by side: each round runs the engine, LÖVE with its JIT compiler, then, when
# a second engine is given (say a build on the other VM), that one, then LÖVE
# with jit.off(). Prints the medians over the rounds and the ratios.
#
#   bench/flock/compare.sh [ROUNDS] [ENGINE] [ENGINE2]
#       default: 3 rounds of build/kelvane
#
# bench/flock/game is the engine's copy of the peer's scene
# (../shared/peer-bench/flock; PEER_BENCH overrides the place), whose LÖVE
# version, sprite and summary script it uses. Needs love, lua5.1, xvfb and xauth.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-3}
engine=${2:-$root/build/kelvane}
engine2=${3:-}
peer=${PEER_BENCH:-$root/../shared/peer-bench}
out=${OUT:-/tmp/kelvane-flock-compare.txt}

games=$(mktemp -d)
trap 'rm -rf "$games"' EXIT INT TERM
mkdir "$games/engine" "$games/love"
cp "$here/game/"*.lua "$peer/assets/sprite.png" "$games/engine/"
cp "$peer/flock/love/conf.lua" "$peer/flock/love/main.lua" "$peer/flock/sim.lua" "$peer/flock/meter.lua" \
   "$peer/assets/sprite.png" "$games/love/"

xrun() { xvfb-run -a -s "-screen 0 1280x720x24" "$@" 2>/dev/null | grep '^RESULT' || true; }
: > "$out"
for round in $(seq "$rounds"); do
  echo "round $round, $(uptime | sed 's/.*load/load/')" >&2
  HOME=$games ALSOFT_DRIVERS=null xrun "$engine" "$games/engine" >> "$out"
  xrun love "$games/love" jit=on >> "$out"
  [ -n "$engine2" ] && HOME=$games ALSOFT_DRIVERS=null xrun "$engine2" "$games/engine" >> "$out"
  xrun love "$games/love" jit=off >> "$out"
done
lua5.1 "$peer/flock/summarise.lua" "$out"
