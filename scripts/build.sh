#!/usr/bin/env bash
# Configures and builds Corvane into build/ (or $CORVANE_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_BUILD_DIR:-build}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
# Clones and work trees in other folders share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
