#!/bin/sh
# Builds the fuzz harnesses with clang in build-fuzz/ and runs each from its
# seed corpus (fuzz/corpus/<name>, copied, so the repository stays as it is).
#   tools/fuzz.sh [SECONDS] [HARNESS...]    default: 30 seconds, every harness
# A harness that finds a crash leaves the input in build-fuzz/findings/ and
# the script fails.
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh
seconds=${1:-30}
[ $# -gt 0 ] && shift
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
harnesses=${*:-$(sed -n 's/^set(KELVANE_FUZZERS \(.*\))$/\1/p' fuzz/CMakeLists.txt)}
mkdir -p build-fuzz/findings
status=0
for h in $harnesses; do
  name=${h%_fuzz}
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp "fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
  # The harnesses log what they refuse, as the engine does; only the summary
  # and any crash report are kept.
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/$h" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="build-fuzz/findings/$name-" "$work" >"build-fuzz/findings/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs' "build-fuzz/findings/$name.log" | tail -1) in ${seconds}s, nothing found"
  else
    echo "fuzz $name: FAILED, see build-fuzz/findings/$name.log:"
    grep -E 'ERROR|SUMMARY|==[0-9]+==|runtime error' "build-fuzz/findings/$name.log" | head -20
    status=1
  fi
  rm -rf "$work"
done
exit $status
