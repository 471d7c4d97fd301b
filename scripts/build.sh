#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project in build/ (or $VESK_BUILD_DIR).
# Arguments are build targets; none builds everything.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
if [ $# -gt 0 ]; then
  for target in "$@"; do
    cmake --build "$build" --target "$target" -j "$jobs"
  done
else
  cmake --build "$build" -j "$jobs"
fi
