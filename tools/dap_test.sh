#!/bin/bash
# The debugger's end-to-end tests (tests/debug/dap_test.mjs): a Debug Adapter
# Protocol client drives kelvane-headless --dap and --dap-port on the games
# in tests/debug/games. The client library comes from the npm registry once,
# into a cache outside the checkout.
#
#   tools/dap_test.sh [BUILD_DIR] [CASE...]
#
# Exit status: 0 passed, 1 failed, 77 skipped (node or the client library
# cannot be had; the reason is printed).
set -u

skip() { echo "dap_test: SKIPPED: $*"; exit 77; }

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(readlink -f "${1:-$here/build}")
shift || true
[ -x "$build/kelvane-headless" ] || { echo "dap_test: $build/kelvane-headless is missing: build first"; exit 1; }
command -v node >/dev/null || skip "node is missing"

client=@vscode/debugadapter-testsupport@1.68.0
cache=${KELVANE_DAP_CACHE:-/var/cache/kelvane-dap}
mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || cache=${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-dap
if [ ! -f "$cache/node_modules/@vscode/debugadapter-testsupport/package.json" ]; then
  mkdir -p "$cache"
  npm install --prefix "$cache" --no-audit --no-fund --no-save "$client" >/dev/null 2>&1 ||
    skip "cannot install $client from the npm registry"
fi
exec node "$here/tests/debug/dap_test.mjs" "$build/kelvane-headless" "$cache/node_modules" "$@"
