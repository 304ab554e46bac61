#!/bin/bash
# Runs what players get on a minimal Debian 12 that has never seen Kelvane:
#   (a) a bundle (kelvane-pack bundle) unpacked and started under Xvfb, and
#   (b) the Debian package installed with apt-get, running an archive with
#       kelvane-headless.
# Each part runs in a throwaway copy (an overlay where the kernel allows one)
# of a root made once with debootstrap and kept outside the checkout.
#
#   tools/cleanroot_test.sh [--deb FILE] [BUILD_DIR]      (as root)
#
# BUILD_DIR (default build/) holds kelvane-pack and the engine; the package
# is made there with cpack unless --deb names one. The mirror is the one this
# machine's apt sources give for bookworm (KELVANE_CLEANROOT_MIRROR
# overrides it); the root and apt's downloads are kept in
# KELVANE_CLEANROOT_CACHE (default /var/cache/kelvane-cleanroot).
# Exit status: 0 passed, 1 failed, 77 skipped (the reason is printed).
set -u

SUITE=bookworm
VARIANT=minbase
# What the root holds besides minbase: what a bundle expects of a desktop
# (kelvane-pack leaves these out): an X server and a software GL driver, and
# the sound library, which the bundled sndio links. Nothing of the engine's
# own dependencies.
ROOT_PACKAGES="xvfb xauth libgl1-mesa-dri libglx-mesa0 libasound2"
# Packages only the engine needs: none may be in the root before a part
# runs, or the part would not show that the bundle or the package brings them.
ENGINE_ONLY_PACKAGES="libluajit-5.1-2 liblua5.1-0 libglfw3 libglew2.2 libopenal1 libbox2d2 libphysfs1 libenet7 libsndio7.0"
# The root's recipe: a change here, or in the lists above, makes a new root.
ROOT_RECIPE=1
GAME=cleanroot
LINE="cleanroot: frame 2 drawn"

skip() { echo "cleanroot: SKIPPED: $*"; exit 77; }
fail() { echo "cleanroot: FAILED: $*"; exit 1; }
say() { echo "cleanroot: $*"; }
now() { date +%s; }

deb=""
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) [ $# -ge 2 ] || fail "--deb needs a file"; deb=$(readlink -f "$2"); shift 2 ;;
    -*) echo "usage: $0 [--deb FILE] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(readlink -f "${build:-$here/build}")

# One run per CI: the sanitizer and PUC builds would test the same shipping.
[ -z "${KELVANE_SANITIZE:-}" ] || skip "KELVANE_SANITIZE is set (runs on the default build only)"
if [ -f "$build/CMakeCache.txt" ]; then
  grep -q '^KELVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && skip "$build is a sanitizer build"
  grep -q '^KELVANE_LUA:STRING=puc' "$build/CMakeCache.txt" && skip "$build is a PUC Lua build"
fi
[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap, chroot, mounts)"
for tool in kelvane kelvane-pack; do
  [ -x "$build/$tool" ] || fail "$build/$tool is missing: build first"
done

# The mirror, from apt's sources (tools/debian_mirror.sh).
. "$here/tools/debian_mirror.sh"
mirror=${KELVANE_CLEANROOT_MIRROR:-$(debian_mirror "$SUITE")}
[ -n "$mirror" ] || skip "no $SUITE mirror in this machine's apt sources"

cache=${KELVANE_CLEANROOT_CACHE:-/var/cache/kelvane-cleanroot}
mkdir -p "$cache" || fail "cannot make $cache"
case "$cache/" in "$here"/*) fail "the cache $cache must be outside the checkout" ;; esac

# Private mounts: whatever this run mounts goes away with it, even if it is
# killed before its cleanup.
if [ -z "${KELVANE_CLEANROOT_PRIVATE:-}" ] && command -v unshare >/dev/null &&
   unshare --mount --propagation private true 2>/dev/null; then
  export KELVANE_CLEANROOT_PRIVATE=1
  exec unshare --mount --propagation private -- "$0" ${deb:+--deb "$deb"} "$build"
fi

# One run at a time per cache: a second run waits for the first.
exec 9>"$cache/lock"
flock 9 || fail "cannot lock $cache/lock"

arch=$(dpkg --print-architecture)
key=$(printf '%s\n' "$ROOT_RECIPE" "$SUITE" "$VARIANT" "$arch" "$ROOT_PACKAGES" "$ENGINE_ONLY_PACKAGES" |
      sha256sum | cut -c1-16)
root="$cache/root-$key"

# Earlier runs that were killed leave their folders; mounts went with them.
for old in "$cache"/run.*; do
  [ -d "$old" ] || continue
  umount -R "$old/merged" 2>/dev/null
  rm -rf --one-file-system "$old"
done

started=$(now)
if [ ! -f "$root/.complete" ]; then
  if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap; } ||
      skip "debootstrap is missing and apt-get could not install it"
  fi
  for old in "$cache"/root-*; do [ -d "$old" ] && rm -rf --one-file-system "$old"; done
  partial="$root.partial"
  say "making the $SUITE root in $root from $mirror (once)"
  log="$cache/debootstrap.log"
  if ! debootstrap --variant="$VARIANT" --arch="$arch" --include="$(echo $ROOT_PACKAGES | tr ' ' ,)" \
         "$SUITE" "$partial" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log"
    rm -rf --one-file-system "$partial"
    if grep -q -e 'Failed getting release file' -e "Couldn't download" "$log"; then
      skip "debootstrap could not reach $mirror"
    fi
    fail "debootstrap failed (log: $log)"
  fi
  # No downloads or lists left in the root; each run fetches its own lists.
  rm -rf "$partial"/var/cache/apt/archives/*.deb "$partial"/var/lib/apt/lists/*_* "$partial"/etc/apt/sources.list
  touch "$partial/.complete"
  mv "$partial" "$root" || fail "cannot move $partial to $root"
  say "root made in $(( $(now) - started )) s"
fi

work=$(mktemp -d "$cache/run.XXXXXX")
merged="$work/merged"
cleanup() {
  if mountpoint -q "$merged" 2>/dev/null; then
    umount -R "$merged" 2>/dev/null || umount -R -l "$merged"
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A fresh copy of the root at $merged: an overlay when the kernel allows
# one, a full copy otherwise. /dev holds the few nodes programs expect (no
# GPU: Mesa draws in software), /tmp and /dev/shm are empty, /proc is
# mounted per command by in_root.
overlay_works=""
new_root() {
  if mountpoint -q "$merged" 2>/dev/null; then umount -R "$merged" || fail "cannot unmount $merged"; fi
  rm -rf --one-file-system "$work/upper" "$work/wk" "$merged"
  mkdir -p "$work/upper" "$work/wk" "$merged"
  if [ "$overlay_works" != no ] &&
     mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/wk" "$merged" 2>/dev/null; then
    overlay_works=yes
  else
    [ "$overlay_works" = no ] || say "no overlay mount here: copying the root for each part"
    overlay_works=no
    mount --bind "$merged" "$merged" || fail "cannot bind $merged"
    cp -a "$root/." "$merged/" || fail "cannot copy the root"
  fi
  mount -t tmpfs -o mode=755 tmpfs "$merged/dev" || fail "cannot mount $merged/dev"
  local node
  for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0"; do
    set -- $node
    mknod -m 666 "$merged/dev/$1" "$2" "$3" "$4" || fail "cannot make /dev/$1"
  done
  mkdir "$merged/dev/shm" "$merged/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$merged/dev/shm"
  ln -s /proc/self/fd "$merged/dev/fd"
  mount -t tmpfs -o mode=1777 tmpfs "$merged/tmp" || fail "cannot mount $merged/tmp"
  mkdir -m 1777 "$merged/tmp/.X11-unix"
  cp /etc/resolv.conf "$merged/etc/resolv.conf" 2>/dev/null
  # A player without privileges, and a helper that starts an X server.
  chroot "$merged" useradd --create-home --shell /bin/sh player || fail "cannot add a user"
  mkdir -p "$merged/opt/cleanroot"
  cat >"$merged/opt/cleanroot/with-x" <<'EOF'
#!/bin/sh
# with-x COMMAND...: runs COMMAND with an X server of its own on :1.
Xvfb :1 -screen 0 1280x720x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
n=0
while [ ! -S /tmp/.X11-unix/X1 ]; do
  n=$((n + 1))
  if [ $n -gt 200 ] || ! kill -0 $xvfb 2>/dev/null; then echo "Xvfb did not start:"; cat /tmp/xvfb.log; exit 3; fi
  sleep 0.1
done
DISPLAY=:1 "$@"
status=$?
kill $xvfb
exit $status
EOF
  chmod 755 "$merged/opt/cleanroot/with-x"
}

# in_root [--net] USER COMMAND...: runs COMMAND in the root as USER, with a
# clean environment, its own /proc and process space (nothing it starts
# outlives it) and, unless --net, no network: X's sockets stay its own.
in_root() {
  local net=--net
  if [ "$1" = --net ]; then net=""; shift; fi
  local user=$1 home=/root
  shift
  [ "$user" = root ] || home=/home/$user
  unshare $net --pid --fork --mount-proc="$merged/proc" \
    chroot --userspec="$user:$user" "$merged" \
    /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME="$home" USER="$user" LANG=C.UTF-8 \
    ALSOFT_DRIVERS=null DEBIAN_FRONTEND=noninteractive "$@"
}

# Nothing of the engine may be in a fresh root.
check_clean() {
  local installed
  installed=$(in_root root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' |
              awk '$1 ~ /^.i/ { print $2 }')
  [ -n "$installed" ] || fail "dpkg-query listed no packages in the root"
  local p found=""
  for p in kelvane $ENGINE_ONLY_PACKAGES; do
    if printf '%s\n' "$installed" | grep -qx -e "$p" -e "$p:$arch"; then found="$found $p"; fi
  done
  [ -z "$found" ] || fail "the root already holds:$found"
  found=$(in_root root find / -xdev -iname '*kelvane*' -print)
  [ -z "$found" ] || fail "the root already holds: $found"
}

# A game that draws, writes a line and quits after its second frame.
game="$work/game"
mkdir -p "$game"
cat >"$game/config.lua" <<EOF
zo.config.short_name = "$GAME"
zo.config.design_width = 320
zo.config.design_height = 240
EOF
cat >"$game/main.lua" <<EOF
zo.root.child = zo.Rect(-0.5, -0.5, 0.5, 0.5):Tint(1, 0.5, 0)
local frames = 0
local render = zo.Render
function zo.Render()
  render()
  frames = frames + 1
  if frames == 2 then
    log("$LINE")
    zo.Quit()
  end
end
EOF

# Runs a game command in the root and checks its status and line.
check_game_run() {
  local what=$1 out status
  shift
  out=$(in_root player /opt/cleanroot/with-x "$@" 2>&1)
  status=$?
  printf '%s\n' "$out" | sed 's/^/    /'
  [ $status -eq 0 ] || fail "$what exited with status $status"
  printf '%s\n' "$out" | grep -qF "$LINE" || fail "$what did not write \"$LINE\""
}

status_a=""
status_b=""

# (a) The bundle, unpacked by a player and started from its folder.
t=$(now)
"$build/kelvane-pack" bundle "$game" -o "$work/$GAME.tar.gz" || fail "kelvane-pack bundle failed"
new_root
check_clean
cp "$work/$GAME.tar.gz" "$merged/home/player/"
in_root player sh -c "cd /home/player && tar -xzf $GAME.tar.gz" || fail "cannot unpack the bundle"
exe="/home/player/$GAME/$GAME"
out=$(in_root player ldd "$exe" 2>&1) || { printf '%s\n' "$out"; fail "ldd $exe failed"; }
if printf '%s\n' "$out" | grep -q 'not found'; then
  printf '%s\n' "$out"
  fail "the bundle's executable needs libraries the root does not have"
fi
printf '%s\n' "$out" | grep -q "libluajit-5.1.so.2 => /home/player/$GAME/lib/" ||
  { printf '%s\n' "$out"; fail "the bundle's executable does not load its own Lua"; }
say "(a) bundle: running $exe"
check_game_run "the bundle" sh -c "cd /home/player && ./$GAME/$GAME"
status_a="passed in $(( $(now) - t )) s"
say "(a) bundle: $status_a"

# (b) The Debian package, installed with apt-get from the mirror.
t=$(now)
if [ -z "$deb" ]; then
  if [ ! -f "$build/CPackConfig.cmake" ]; then
    status_b="not run: $build has no CPackConfig.cmake (no package configuration)"
  else
    mkdir -p "$work/deb"
    (cd "$work/deb" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
    deb=$(ls "$work"/deb/kelvane_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || { cat "$work/cpack.log"; fail "cpack made no kelvane_*.deb"; }
  fi
fi
if [ -n "$deb" ]; then
  [ -f "$deb" ] || fail "$deb is missing"
  version=$(dpkg-deb -f "$deb" Version) || fail "$deb is not a Debian package"
  "$build/kelvane-pack" archive "$game" -o "$work/$GAME.zip" || fail "kelvane-pack archive failed"
  new_root
  check_clean
  # The machine's own sources, written at run time: the mirror is never
  # part of this script.
  cp /etc/apt/sources.list "$merged/etc/apt/sources.list" 2>/dev/null
  cp /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources "$merged/etc/apt/sources.list.d/" 2>/dev/null
  # apt's lists and downloads are kept between runs, outside the root.
  mkdir -p "$cache/apt/lists/partial" "$cache/apt/archives/partial"
  mount --bind "$cache/apt/lists" "$merged/var/lib/apt/lists"
  mount --bind "$cache/apt/archives" "$merged/var/cache/apt/archives"
  cp "$deb" "$merged/opt/cleanroot/"
  cp "$work/$GAME.zip" "$merged/home/player/"
  in_root --net root apt-get update -q -o Acquire::Languages=none >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; skip "apt-get update could not reach the mirror in the root"; }
  # Without recommends: what the package depends on must be enough to run.
  out=$(in_root --net root apt-get install -y -q --no-install-recommends "/opt/cleanroot/$(basename "$deb")" 2>&1 </dev/null)
  [ $? -eq 0 ] || { printf '%s\n' "$out"; fail "apt-get install $(basename "$deb") failed"; }
  printf '%s\n' "$out" | awk '/^The following NEW packages/ { on = 1; print "    " $0; next } on && /^  / { print "    " $0; next } { on = 0 }'
  out=$(in_root player kelvane --version 2>&1)
  [ $? -eq 0 ] || { printf '%s\n' "$out"; fail "kelvane --version failed"; }
  printf '%s\n' "$out" | grep -qF "$version" || fail "kelvane --version printed \"$out\", not $version"
  say "(b) package: kelvane --version: $out"
  say "(b) package: running kelvane-headless $GAME.zip"
  check_game_run "kelvane-headless" kelvane-headless "/home/player/$GAME.zip"
  umount "$merged/var/lib/apt/lists" "$merged/var/cache/apt/archives"
  status_b="passed in $(( $(now) - t )) s"
fi
say "(b) package: $status_b"
say "passed in $(( $(now) - started )) s"
