#!/usr/bin/env bash
# Builds the benchmark programs (Release, in build-bench/ or $CORVANE_BENCH_DIR) and runs the engine
# benchmark: each engine's time as a ratio to Clipper 6.4.2 direct and the growth from 1k to 10k
# (100k for the cutting order), then saving and opening design files of 10k and 100k shapes beside
# their floors, then tracing beside potrace. Extra arguments go to the engine benchmark, e.g.
# --max-polys=1000.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_BENCH_DIR:-build-bench}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCH=ON -DCORVANE_BUILD_TESTS=OFF
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target engine_bench design_file_bench
"$BUILD_DIR/bench/engine_bench" "$@"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/design_file_bench"
# Tracing beside potrace (when installed): A4 line art and scan, then text and line art of 1, 4 and
# 16 megapixels with the ratio to potrace and the growth over the sizes.
cmake --build "$BUILD_DIR" -j "$JOBS" --target trace_bench
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/trace_bench"
cmake --build "$BUILD_DIR" -j "$JOBS" --target svg_preview_bench && QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/svg_preview_bench"
