#!/usr/bin/env bash
# Test programs under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer, built in
# the fuzz folder (build-fuzz), whose libraries are already instrumented, so only their own sources
# compile. Any sanitizer report fails the run; scripts/sanitize.supp may name a third-party function,
# never the project's own code.
#   scripts/sanitize.sh [gtest options...]      (scripts/test.sh runs it)
# CORVANE_SANITIZE_TESTS names the programs: "session" (the default) and any of "editor shell_window".
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# The line tables name the build folder; leaving it out of the cache key lets clones share hits.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_FUZZ=ON >/dev/null
fi
PROGRAMS="${CORVANE_SANITIZE_TESTS:-session}"
targets=()
for p in $PROGRAMS; do
  targets+=("${p}_tests")
done
start=$SECONDS
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"
echo "sanitize: test programs built in $((SECONDS - start)) s"
export QT_QPA_PLATFORM=offscreen
export CORVANE_TEST_DATA="$PWD/tests/data"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitize.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Each program runs whole in one process (one start-up under the sanitizers), from the folder CTest
# would run it in; gtest options (--gtest_filter=...) are passed on.
failed=()
for t in "${targets[@]}"; do
  exe="$(find "$BUILD_DIR/tests" -name "$t" -type f -perm -u+x | head -n 1)"
  start=$SECONDS
  if (cd "$(dirname "$exe")" && "./$t" "$@"); then
    echo "sanitize: $t passed in $((SECONDS - start)) s"
  else
    echo "sanitize: $t FAILED" >&2
    failed+=("$t")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "sanitize: FAILED: ${failed[*]}" >&2
  exit 1
fi
