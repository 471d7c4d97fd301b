#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests; CTest prints the summary.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# The test ledgers are throw-away files: without a disk flush per commit (which a ledger in use
# must have) the suite runs many times faster on a slow disk. Benchmarks never run this way.
nosync=()
if command -v eatmydata >/dev/null 2>&1; then nosync=(eatmydata); fi
"${nosync[@]}" ctest --test-dir "$build" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@"
