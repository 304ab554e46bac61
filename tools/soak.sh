#!/bin/sh
# Runs a game headlessly for many frames in a small window, sampling the
# engine's resident size once a second, and prints the size once the game
# is running (the third sample), at the last sample, the peak, and the
# engine objects left alive at exit.
#   tools/soak.sh [FRAMES] [GAME_DIR]      default: 1000000 frames of data/
# Needs a display (DISPLAY), as the headless engine does; builds first.
set -e
cd "$(dirname "$0")/.."
frames=${1:-1000000}
game=${2:-data}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kelvane-headless >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
./build/kelvane-headless --frames "$frames" --size 320x240 "$game" >"$log" 2>&1 &
pid=$!
start="" peak=0 last=0 samples=0
while kill -0 "$pid" 2>/dev/null; do
  rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)
  if [ -n "$rss" ]; then
    [ "$samples" -le 2 ] && start=$rss
    last=$rss
    [ "$rss" -gt "$peak" ] && peak=$rss
    samples=$((samples + 1))
  fi
  sleep 1
done
wait "$pid" && status=0 || status=$?
live=$(sed -n 's/^ERROR: num live objects not zero (\([0-9]*\) in fact)$/\1/p' "$log")
echo "frames: $frames of $game, exit status $status, $samples samples"
echo "resident kB: start ${start:-?}, end $last, peak $peak"
echo "live objects at exit: ${live:-0}"
if [ "$status" -ne 0 ]; then tail -5 "$log"; exit 1; fi
