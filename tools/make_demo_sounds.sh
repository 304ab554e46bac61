#!/bin/sh
# Makes the demo's sounds with sox and oggenc (tools/setup.sh installs both):
#   data/music.ogg  a two-bar plucked tune that loops
#   data/click.wav  a short falling blip for mouse presses
# The files are committed; run this only to change them.
set -e
cd "$(dirname "$0")/../data"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

i=10
for note in C4 E4 G4 C5 A3 C4 E4 A4 F3 A3 C4 F4 G3 B3 D4 G4; do
  sox -R -D -n -r 22050 -c 1 -b 16 "$tmp/note$i.wav" synth 0.25 pluck "$note" gain -8
  i=$((i + 1))
done
sox "$tmp"/note*.wav "$tmp/tune.wav"
oggenc -Q --serial 7 -q 1 -o music.ogg "$tmp/tune.wav"

sox -R -D -n -r 22050 -c 1 -b 16 click.wav synth 0.06 sine 1200-400 fade 0 0.06 0.04 gain -6
