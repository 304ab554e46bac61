#!/bin/bash
# The web engine's tests: builds it (tools/build-web.sh, into build-web/),
# makes sites of the demo, of the games in tests/web/games and of the pixel
# scenes in tests/web/scenes with kelvane-pack web, and runs
# tests/web/browser_test.mjs on them in headless Chromium. The pixel case
# compares the browser's frames with kelvane-headless's (it needs the X
# display the desktop's pixel tests use); when they differ, the frames and
# their difference are left in BUILD_DIR/web-pixels/.
#
#   tools/web_test.sh [BUILD_DIR] [CASE...]   (BUILD_DIR: the desktop build with kelvane-pack)
#
# Exit status: 0 passed, 1 failed, 77 skipped (the reason is printed): on
# sanitizer and PUC builds (CI runs it once, with the default build) and
# where the web tools cannot be installed.
set -u

skip() { echo "web_test: SKIPPED: $*"; exit 77; }
fail() { echo "web_test: FAILED: $*"; exit 1; }

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(readlink -f "${1:-$here/build}")
shift || true

[ -z "${KELVANE_SANITIZE:-}" ] || skip "KELVANE_SANITIZE is set (runs on the default build only)"
if [ -f "$build/CMakeCache.txt" ]; then
  grep -q '^KELVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && skip "$build is a sanitizer build"
  grep -q '^KELVANE_LUA:STRING=puc' "$build/CMakeCache.txt" && skip "$build is a PUC Lua build (the web engine runs PUC Lua itself)"
fi
[ -x "$build/kelvane-pack" ] || fail "$build/kelvane-pack is missing: build first"
[ -x "$build/kelvane-headless" ] || fail "$build/kelvane-headless is missing: build first"
if [ "$(id -u)" -ne 0 ] && ! command -v emcc >/dev/null; then skip "emscripten is missing and installing it needs root"; fi

web=${KELVANE_WEB_BUILD:-$here/build-web}
"$here/tools/build-web.sh" "$web"
status=$?
[ $status -eq 0 ] || { [ $status -eq 77 ] && exit 77; fail "tools/build-web.sh failed ($status)"; }

sites=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-sites-XXXXXX")
trap 'rm -rf "$sites"' EXIT
pack() {  # game folder, site name
  "$build/kelvane-pack" web "$1" -o "$sites/$2" --engine "$web" >/dev/null || fail "kelvane-pack web $1"
}
pack "$here/data" demo
pack "$here/tests/web/games/browser" browser
pack "$here/tests/web/games/script_error" script_error
# Each scene draws the demo's art: its game is the scene's files with it.
for scene in "$here"/tests/web/scenes/*/; do
  name=$(basename "$scene")
  game=$sites/games/$name
  mkdir -p "$game"
  cp "$here"/data/*.png "$here"/data/spot.obj "$here"/data/font_glyphs.lua "$scene"* "$game"/
  pack "$game" "scene_$name"
done
rm -rf "$build/web-pixels"
KELVANE_HEADLESS=$build/kelvane-headless PIXEL_OUT=$build/web-pixels \
  node --experimental-websocket "$here/tests/web/browser_test.mjs" "$sites" "$@"
