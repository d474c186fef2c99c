#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (Corvane's, then Pellicar's under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${CORVANE_BUILD_DIR:-build}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
if [ -f preview/CMakeLists.txt ]; then
  bash preview/test.sh
fi
