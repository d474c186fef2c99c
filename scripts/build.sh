#!/usr/bin/env bash
# Configures and builds Corvane into build/ (or $CORVANE_BUILD_DIR). CORVANE_BUILD_TESTS=ON or OFF
# includes or leaves out the tests (configured again only when that changes).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_BUILD_DIR:-build}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
# Clones and work trees in other folders share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
TESTS=()
if [ -n "${CORVANE_BUILD_TESTS:-}" ]; then TESTS=(-DCORVANE_BUILD_TESTS="$CORVANE_BUILD_TESTS"); fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${TESTS[@]}"
elif [ -n "${CORVANE_BUILD_TESTS:-}" ] &&
  ! grep -qx "CORVANE_BUILD_TESTS:BOOL=$CORVANE_BUILD_TESTS" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" "${TESTS[@]}"
fi
cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
