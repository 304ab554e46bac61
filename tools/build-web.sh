#!/bin/bash
# Builds the web engine (WebAssembly, for kelvane-pack web) with Debian's
# emscripten:
#
#   tools/build-web.sh [DIR]        (default: build-web/ in the checkout)
#
# Installs emscripten and chromium (the browser tests' browser) when they
# are missing, builds the libraries the engine links from Debian's source
# packages (zlib, libpng, libogg, libvorbis, FreeType, Box2D and PUC Lua 5.1,
# built as C++ so that script errors unwind C++ frames) into a cache outside
# the checkout, then the engine on PUC Lua: LuaJIT has no WebAssembly target.
# Nothing is downloaded but Debian packages; the mirror is the one this
# machine's apt sources name.
#
# KELVANE_WEB_CACHE (default /var/cache/kelvane-web) holds the sources and
# the built libraries, one folder per recipe: a change of this script's
# recipe, of emscripten or of a source package's version builds anew.
# Exit status: 0 built, 1 failed, 77 cannot build here (the reason is printed).
set -eu

# Binary packages the web build and its tests need. --no-install-recommends
# keeps them from pulling in another GL stack.
WEB_PACKAGES="emscripten chromium"
# Debian source packages of the libraries, in build order.
SOURCE_PACKAGES="zlib libpng1.6 libogg libvorbis freetype box2d lua5.1"
# A change to how the libraries are built (the steps below): raise it, and
# the next run builds them anew.
LIB_RECIPE=1

say() { echo "build-web: $*"; }
fail() { echo "build-web: FAILED: $*" >&2; exit 1; }
skip() { echo "build-web: SKIPPED: $*" >&2; exit 77; }

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-web}
cache=${KELVANE_WEB_CACHE:-/var/cache/kelvane-web}
case "$cache/" in "$here"/*) fail "the cache $cache must be outside the checkout" ;; esac
mkdir -p "$cache" || fail "cannot make $cache"
jobs=${KELVANE_WEB_JOBS:-2}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# --- The tools ---------------------------------------------------------------
missing=""
for p in $WEB_PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  # The desktop's pixel tests run on this machine's Mesa: installing the web
  # tools must not upgrade it (or any other GL library) behind their back.
  upgrades=$(apt-get -s install --no-install-recommends $missing 2>/dev/null |
             awk '/^Inst / && $3 ~ /^\[/ {print $2}' |
             grep -E '^(mesa|libgl|libegl|libgles|libglx|libgbm|libdrm|libosmesa|libglapi)' || true)
  [ -z "$upgrades" ] || fail "installing$missing would upgrade $(echo $upgrades): install them by hand if that is meant"
  say "installing$missing"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing >/dev/null ||
    skip "apt-get could not install$missing"
fi
command -v emcc >/dev/null || fail "emcc is missing after installing emscripten"

# Debian's emscripten runs its JavaScript tools on the node on PATH; when
# that is not Debian's own, it still needs Debian's node modules (acorn).
acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn/package.json$' || true)
[ -n "$acorn" ] || fail "node-acorn's files are missing"
export NODE_PATH=$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}
# Tests that CMake runs while configuring go through node; node's own fetch
# would meet emscripten's.
EMULATOR="node;--no-experimental-fetch"
em_version=$(emcc -dumpversion 2>/dev/null) || fail "emcc does not run"

# --- The library sources -----------------------------------------------------
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "no Debian codename in /etc/os-release"

# The mirror, from apt's sources (tools/debian_mirror.sh).
. "$here/tools/debian_mirror.sh"

# apt runs on a private list of source indexes in the cache, so the
# machine's own apt configuration and package lists are left as they are.
aptdir=$cache/apt
APT_OPTS="-o Dir::Etc::SourceList=$aptdir/sources.list -o Dir::Etc::SourceParts=$aptdir/parts
  -o Dir::State::Lists=$aptdir/lists -o Dir::Cache=$aptdir/cache -o APT::Sandbox::User=root"
srcdir=$cache/src
mkdir -p "$srcdir"
# The version of each source package, as the index says; empty when the
# index is not there yet.
source_versions() {
  local p
  for p in $SOURCE_PACKAGES; do
    apt-cache $APT_OPTS showsrc "$p" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
  done
}
versions=$(source_versions 2>/dev/null || true)
if [ "$(echo "$versions" | grep -c .)" -ne "$(echo $SOURCE_PACKAGES | wc -w)" ]; then
  mirror=$(debian_mirror "$suite")
  [ -n "$mirror" ] || skip "no $suite mirror in this machine's apt sources"
  mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/parts"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$aptdir/sources.list"
  say "reading the $suite source index"
  apt-get $APT_OPTS update -q >"$aptdir/update.log" 2>&1 || { tail -n 5 "$aptdir/update.log"; skip "apt-get update could not read the source index"; }
  versions=$(source_versions)
fi

# --- The libraries -------------------------------------------------------------
key=$(printf '%s\n' "$LIB_RECIPE" "$em_version" "$SOURCE_PACKAGES" "$versions" | sha256sum | cut -c1-16)
sysroot=$cache/libs-$key
# One build at a time per cache.
exec 9>"$cache/lock"
flock 9 || fail "cannot lock $cache/lock"

if true; then
  # Each library that is built is kept (a stamp in the folder, named for the
  # library and its options, says so): a run that failed half-way goes on
  # from the library that failed, and a library whose options change is
  # built again alone.
  for old in "$cache"/libs-*; do [ -d "$old" ] && [ "$old" != "$sysroot" ] && rm -rf --one-file-system "$old"; done
  work=$cache/work
  mkdir -p "$work" "$sysroot/include" "$sysroot/lib"
  log=$cache/libs.log
  for p in $SOURCE_PACKAGES; do
    ls "$srcdir/$p"_*.dsc >/dev/null 2>&1 && continue
    : >"$log"
    (cd "$srcdir" && apt-get $APT_OPTS source -q --download-only $SOURCE_PACKAGES >>"$log" 2>&1) ||
      { tail -n 5 "$log"; skip "apt-get source could not fetch the library sources"; }
    break
  done
  unpack() {  # package -> folder of its unpacked, patched source
    local dsc
    dsc=$(ls "$srcdir/$1"_*.dsc | tail -n 1)
    rm -rf --one-file-system "$work/$1"
    (cd "$work" && dpkg-source --no-check -x "$dsc" "$1" >>"$log" 2>&1) || fail "cannot unpack $dsc"
    echo "$work/$1"
  }
  run() { "$@" >>"$log" 2>&1 || { tail -n 30 "$log"; fail "$* (log: $log)"; }; }
  built() { [ -f "$sysroot/.built-$1" ]; }
  done_with() { touch "$sysroot/.built-$1"; rm -rf --one-file-system "$work/$1"; }
  export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$sysroot/include" LDFLAGS="-L$sysroot/lib"
  cmake_lib() {  # package, then CMake options
    local p=$1 src stamp
    shift
    stamp=$p-$(echo "$@" | md5sum | cut -c1-8)
    built "$stamp" && return
    src=$(unpack "$p")
    run emcmake cmake -S "$src" -B "$src/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$sysroot" -DCMAKE_PREFIX_PATH="$sysroot" -DBUILD_SHARED_LIBS=OFF \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=$EMULATOR" "$@"
    run cmake --build "$src/build-web" -j"$jobs"
    run cmake --install "$src/build-web"
    done_with "$p"
    touch "$sysroot/.built-$stamp"
  }
  # Configure scripts cross-compile for a host every config.sub knows (some
  # are older than emscripten) and that asks for no CPU's own flags; emcc,
  # as CC, decides what is built.
  configure_lib() {  # package, then configure options
    local p=$1 src
    shift
    built "$p" && return
    src=$(unpack "$p")
    (cd "$src" && run emconfigure ./configure --build="$(uname -m)-pc-linux-gnu" --host=wasm32-unknown-linux \
       --prefix="$sysroot" --disable-shared --enable-static "$@" &&
     run emmake make -j"$jobs" && run emmake make install) || exit 1
    done_with "$p"
  }
  say "libraries in $sysroot (log: $log)"
  if ! built zlib; then
    src=$(unpack zlib)
    (cd "$src" && run emconfigure ./configure --prefix="$sysroot" --static && run emmake make -j"$jobs" libz.a &&
     run emmake make install) || exit 1
    done_with zlib
  fi
  configure_lib libpng1.6
  configure_lib libogg
  configure_lib libvorbis --with-ogg="$sysroot" --disable-oggtest --disable-docs --disable-examples
  # FreeType reads gzip fonts with the zlib above: its own copy would clash.
  cmake_lib freetype -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$sysroot/lib/libz.a" \
      -DZLIB_INCLUDE_DIR="$sysroot/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
      -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake_lib box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
  # PUC Lua as C++ (Debian's patches make its API extern "C" there), with
  # exceptions: lua_error unwinds through engine frames and runs their
  # destructors, as on the desktop.
  if ! built lua5.1; then
    src=$(unpack lua5.1)
    # Debian's luaconf.h takes the architecture's name for its module paths
    # from a header its packaging writes; the browser has no such paths.
    printf '#ifndef _LUA_DEB_MULTIARCH_\n#define _LUA_DEB_MULTIARCH_\n#define DEB_HOST_MULTIARCH "wasm32-emscripten"\n#endif\n' \
      >"$src/src/lua5.1-deb-multiarch.h"
    lua_objs=""
    for f in "$src"/src/*.c; do
      case "$(basename "$f")" in lua.c|luac.c|print.c) continue ;; esac
      run em++ -x c++ -O2 -fexceptions -DLUA_USE_POSIX -c "$f" -o "${f%.c}.o"
      lua_objs="$lua_objs ${f%.c}.o"
    done
    run emar rcs "$sysroot/lib/liblua5.1-c++.a" $lua_objs
    mkdir -p "$sysroot/include/lua5.1"
    cp "$src"/src/lua.h "$src"/src/luaconf.h "$src"/src/lualib.h "$src"/src/lauxlib.h "$src"/etc/lua.hpp \
       "$src"/src/lua5.1-deb-multiarch.h "$sysroot/include/lua5.1/"
    done_with lua5.1
  fi
fi

# --- The engine ------------------------------------------------------------------
exec 9>&-
say "building the engine in $build"
emcmake cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_LUA=puc \
    -DKELVANE_WEB_SYSROOT="$sysroot" -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$EMULATOR" >/dev/null
cmake --build "$build" -j"$jobs" --target kelvane-web
say "built $build/kelvane.js and $build/kelvane.wasm"
