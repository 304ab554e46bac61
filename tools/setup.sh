#!/bin/sh
# Installs every Debian package that building, testing and running Kelvane
# needs. Safe to run again: when everything is present it only checks.
set -e

PACKAGES="
  build-essential cmake ninja-build pkg-config git dpkg-dev file
  liblua5.1-0-dev libluajit-5.1-dev libglfw3-dev libglew-dev libopenal-dev libpng-dev zlib1g-dev
  libvorbis-dev libbox2d-dev libcurl4-openssl-dev libfreetype-dev libphysfs-dev libenet-dev
  libgtest-dev libgmock-dev libbenchmark-dev lua-cjson
  xvfb xauth xdotool xclip x11-utils libgl1-mesa-dri libglx-mesa0 mesa-utils
  imagemagick fonts-dejavu-core iproute2
  clang libclang-rt-14-dev
  sox vorbis-tools
  patchelf unzip
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing$missing"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
