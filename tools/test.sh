#!/bin/sh
# Sets up, builds and runs every test under a private Xvfb display.
#   KELVANE_SANITIZE=1 tools/test.sh   builds with ASan and UBSan in build-sanitize/
#   KELVANE_LUA=puc tools/test.sh      builds on PUC Lua 5.1 instead of LuaJIT, in build-puc/
#                                      (build-sanitize-puc/ with KELVANE_SANITIZE=1)
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh

lua=${KELVANE_LUA:-luajit}
case "$lua" in
  luajit) suffix="" ;;
  puc) suffix="-puc" ;;
  *) echo "KELVANE_LUA must be luajit or puc, not '$lua'" >&2; exit 2 ;;
esac
if [ -n "$KELVANE_SANITIZE" ]; then
  build=build-sanitize$suffix
  cmake -S . -B "$build" -G Ninja -DKELVANE_SANITIZE=ON -DKELVANE_LUA="$lua"
else
  build=build$suffix
  cmake -S . -B "$build" -G Ninja -DKELVANE_LUA="$lua"
fi
cmake --build "$build"

# A display number nobody uses.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT INT TERM
tries=0
until xdpyinfo -display ":$n" >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done

export DISPLAY=":$n"
export ALSOFT_DRIVERS=null
ctest --test-dir "$build" --output-on-failure -j2
