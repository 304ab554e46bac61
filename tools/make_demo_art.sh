#!/bin/sh
# Rebuilds the demo game's pictures in data/ from Debian's ImageMagick and
# DejaVu fonts (tools/setup.sh installs both):
#   data/font.png         a bitmap font: the characters of data/font_glyphs.lua
#                         side by side, separated by transparent columns
#   data/spin_0001..0008  the frames of an animated sprite
#   data/badge.png        a single image
#   data/spark.png        a soft white dot for particles
set -e
cd "$(dirname "$0")/../data"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
glyphs=$(sed -n 's/^return "\(.*\)"$/\1/p' font_glyphs.lua)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One image per character, all as high as the font's line, trimmed left and
# right; a two-pixel transparent gap between neighbours.
i=0
list=""
while [ $i -lt ${#glyphs} ]; do
  c=$(printf '%s' "$glyphs" | cut -c$((i + 1)))
  n=$(printf '%03d' $i)
  convert -background none -fill white -font "$font" -pointsize 40 "label:$c" \
    -bordercolor none -border 1x0 "$tmp/raw_$n.png"
  # Trim the sides only: crop to the character's columns, keep every row.
  geometry=$(convert "$tmp/raw_$n.png" -trim -format '%w %X' info:)
  w=${geometry% *}
  x=${geometry#* }
  h=$(identify -format '%h' "$tmp/raw_$n.png")
  convert "$tmp/raw_$n.png" -crop "${w}x${h}+${x#+}+0" +repage "$tmp/glyph_$n.png"
  list="$list $tmp/glyph_$n.png $tmp/gap.png"
  i=$((i + 1))
done
h=$(identify -format '%h' "$tmp/glyph_000.png")
convert -size "2x$h" xc:none "$tmp/gap.png"
# shellcheck disable=SC2086
convert -background none $list +append +repage -depth 8 -strip -define png:color-type=6 font.png

# A spinning, pulsing star in eight frames.
for f in 1 2 3 4 5 6 7 8; do
  points=$(awk -v f=$f 'BEGIN {
    pi = atan2(0, -1); r = 44 + (f % 4) * 4
    for (k = 0; k < 10; k++) {
      a = (f * 9 + k * 36 - 90) * pi / 180; d = (k % 2) ? r * 0.42 : r
      printf "%.1f,%.1f ", 64 + d * cos(a), 64 + d * sin(a)
    }
  }')
  convert -size 128x128 xc:none -fill "#ffd040" -stroke "#c06000" -strokewidth 3 \
    -draw "polygon $points" -depth 8 -strip -define png:color-type=6 "spin_000$f.png"
done

convert -size 160x160 xc:none -fill "#3060c0" -draw "circle 80,80 80,8" \
  -fill "#90c0ff" -draw "circle 80,80 80,40" -depth 8 -strip -define png:color-type=6 badge.png

convert -size 32x32 radial-gradient:white-none -depth 8 -strip -define png:color-type=6 spark.png
