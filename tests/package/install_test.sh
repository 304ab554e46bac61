#!/bin/sh
# Installs a finished build into a scratch folder as `cmake --install` does,
# and packages it as `cpack -G DEB` does, then checks what each holds: every
# installed tool with its manual page and the project's version, the
# documentation, and a package whose dependencies dpkg-shlibdeps found.
#   install_test.sh CMAKE CPACK BUILD_DIR VERSION
# Exits 77 (skipped) where the Debian packaging tools are missing.
set -eu
cmake=$1 cpack=$2 build=$3 version=$4

for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (from Debian's dpkg, dpkg-dev and file; tools/setup.sh installs them)"
    exit 77
  fi
done

tmp=$(mktemp -d /tmp/kelvane-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# What `cmake --install` writes: the tools, a page for each, the docs.
root=$tmp/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" || {
  cat "$tmp/install.log"
  exit 1
}
tools=$(ls "$root/usr/bin")
[ -n "$tools" ] || fail "no tool installed in usr/bin"
for tool in $tools; do
  page=$root/usr/share/man/man1/$tool.1
  if [ ! -f "$page" ]; then
    fail "$tool has no manual page"
  elif ! grep -q "^\.TH .* \"Kelvane $version\"" "$page"; then
    fail "the manual page of $tool does not name version $version: $(grep '^\.TH' "$page")"
  fi
  got=$("$root/usr/bin/$tool" --version 2>&1) || fail "$tool --version exited with status $?"
  [ "$got" = "$tool $version" ] || fail "$tool --version printed '$got'"
done
for page in "$root"/usr/share/man/man1/*.1; do
  [ -e "$root/usr/bin/$(basename "$page" .1)" ] || fail "$(basename "$page") is a page for no installed tool"
done
for tool in kelvane kelvane-headless kelvane-push; do
  [ -x "$root/usr/bin/$tool" ] || fail "usr/bin/$tool is not installed"
done
for file in README.md docs/guide.md docs/api.md docs/examples/1-window/main.lua docs/examples/7-sound/music.ogg; do
  [ -f "$root/usr/share/doc/kelvane/$file" ] || fail "usr/share/doc/kelvane/$file is not installed"
done
# Nothing from the build folder but the tools: no tests, benchmarks or
# harnesses, wherever they would land.
extra=$(find "$root" -type f | sed "s|^$root/||" | grep -v -e '^usr/bin/' -e '^usr/share/man/man1/' \
          -e '^usr/share/doc/kelvane/' || true)
[ -z "$extra" ] || fail "installed beyond the tools and docs: $extra"

# The package, made in the scratch folder (cpack installs into its own
# staging folder again).
arch=$(dpkg --print-architecture)
"$cpack" -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  exit 1
}
deb=$tmp/package/kelvane_${version}_$arch.deb
if [ ! -f "$deb" ]; then
  cat "$tmp/cpack.log"
  fail "no $(basename "$deb") (made: $(ls "$tmp/package"))"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in 'libglfw3' 'libopenal1' 'libluajit-5.1-2|liblua5.1-0' 'libpng16' 'libc6' 'fonts-dejavu-core'; do
    echo "$depends" | grep -Eq "(^|, )($lib)" || fail "Depends lacks $lib: $depends"
  done
  for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the control file has no $field"
  done
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
  # The package holds what the install step wrote, file for file.
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$tmp/in-deb"
  (cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$tmp/installed"
  diff "$tmp/installed" "$tmp/in-deb" >"$tmp/diff" || fail "the package and the install differ:
$(cat "$tmp/diff")"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed and packaged: $(echo $tools), $(basename "$deb")"
