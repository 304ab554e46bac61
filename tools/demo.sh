#!/bin/sh
# Sets up, builds and runs the demo game in data/ (needs a display).
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build -G Ninja
cmake --build build
exec ./build/kelvane data
