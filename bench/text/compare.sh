#!/bin/sh
# Runs the text scene on this engine and on the peer engine (LÖVE 11.4, JIT
# on and off) side by side, interleaved round by round, and prints the
# medians over the rounds and the engine's ratios, with the machine's load.
#
#   bench/text/compare.sh [ROUNDS]          (default: 3 rounds)
#
# Needs build/kelvane, the default font (fonts-dejavu-core) and
# `apt-get install -y love lua5.1 xvfb xauth`. Each run gets its own Xvfb
# display through xvfb-run. Raw RESULT lines go to $OUT (default
# /tmp/kelvane-text-compare.txt).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-3}
out=${OUT:-/tmp/kelvane-text-compare.txt}
engine=$root/build/kelvane
font=${FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
[ -x "$engine" ] || { echo "build $engine first" >&2; exit 1; }
[ -f "$font" ] || { echo "no font at $font" >&2; exit 1; }

game=$(mktemp -d)
peer=$(mktemp -d)
trap 'rm -rf "$game" "$peer"' EXIT INT TERM
cp "$here/game/config.lua" "$here/game/main.lua" "$here/text.lua" "$font" "$game/"
cp "$here/love/conf.lua" "$here/love/main.lua" "$here/text.lua" "$font" "$peer/"

xrun() { xvfb-run -a -s "-screen 0 1280x720x24" "$@" 2>/dev/null | grep '^RESULT' || true; }

: > "$out"
for round in $(seq "$rounds"); do
  echo "round $round: $(uptime)" >&2
  HOME=$game ALSOFT_DRIVERS=null xrun "$engine" "$game" >> "$out"
  BENCH_JIT=on xrun love "$peer" >> "$out"
  BENCH_JIT=off xrun love "$peer" >> "$out"
done
echo "after: $(uptime)" >&2
lua5.1 "$here/summarise.lua" "$out"
