#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (Corvane's, the fuzz targets' replay, the
# sanitizer run of the session scenario, then Pellicar's under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${CORVANE_BUILD_DIR:-build}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
# CI also builds the benchmark programs (never runs them), so that they keep compiling.
if [ "${CI:-}" = true ]; then
  cmake -S . -B "$BUILD_DIR" -DCORVANE_BUILD_BENCH=ON > /dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
# Each library links on its own and the library graph has no cycle.
bash scripts/check-links.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
# Again under a decimal-comma locale: files and command text must not take the user's separators.
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Running the tests again under de_DE.UTF-8"
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
fi
# Every fuzz target once over its seeds and saved reproducers, under ASan and UBSan (build-fuzz).
bash scripts/fuzz.sh --replay
# The session scenario under ASan, LSan and UBSan, built in the same folder over the same
# instrumented libraries.
bash scripts/sanitize.sh
if [ -f preview/CMakeLists.txt ]; then
  bash preview/test.sh
fi
