#!/usr/bin/env bash
# Test programs under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer, built in
# the fuzz folder (build-fuzz), whose libraries are already instrumented, so only their own sources
# compile. Any sanitizer report fails the run; scripts/sanitize.supp may name a third-party function,
# never the project's own code.
#   scripts/sanitize.sh [gtest options...]      (scripts/test.sh runs it)
# CORVANE_SANITIZE_TESTS names the programs; by default the session scenario, the editor's and the
# main window's test programs ("session editor shell_window").
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/instrumented-build.sh
instrumented_configure
PROGRAMS="${CORVANE_SANITIZE_TESTS:-session editor shell_window}"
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
# The tests that start Qt WebEngine (the page host) run apart. The engine (a stripped third-party
# library) deletes one of its own objects with a smaller size than it was made with when a page goes
# (inside QtWebEngineCore::WebContentsAdapter's destructor; glibc's free ignores the size, so no
# heap is damaged) and keeps some allocations to the end. That run turns off only the size check and
# adds scripts/sanitize-webengine.supp; every other test runs with every check.
ENGINE_TESTS="WebFace*"
# LeakSanitizer's own stop-the-world tracer now and then dies at exit ("Tracer caught signal 11",
# "LeakSanitizer has encountered a fatal error") after every test has passed: a fault of the tool, not
# a finding. Such a run, and only such a run, is run again, at most twice.
tool_crash_only() { # log
  grep -q "LeakSanitizer has encountered a fatal error" "$1" &&
    ! grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer|\[  FAILED  \]" "$1" &&
    grep -q "\[  PASSED  \]" "$1"
}
run() { # program, label, gtest options...
  local t="$1" label="$2" exe start log attempt
  shift 2
  exe="$(find "$BUILD_DIR/tests" -name "$t" -type f -perm -u+x | head -n 1)"
  log="$BUILD_DIR/sanitize-$t.log"
  for attempt in 1 2 3; do
    start=$SECONDS
    if (cd "$(dirname "$exe")" && "./$t" "$@") 2>&1 | tee "$log"; then
      echo "sanitize: $label passed in $((SECONDS - start)) s"
      return 0
    fi
    if [ "$attempt" -lt 3 ] && tool_crash_only "$log"; then
      echo "sanitize: $label: every test passed, then LeakSanitizer's tracer died at exit; running it again" >&2
      continue
    fi
    break
  done
  echo "sanitize: $label FAILED" >&2
  failed+=("$label")
}
# Each program runs whole in one process (one start-up under the sanitizers), from the folder CTest
# would run it in; gtest options (--gtest_filter=...) are passed on.
failed=()
for t in "${targets[@]}"; do
  if [ "$t" = shell_window_tests ] && [ "$#" -eq 0 ]; then
    run "$t" "$t" --gtest_filter="-$ENGINE_TESTS"
    engine_supp="$(cd "$BUILD_DIR" && pwd)/sanitize-engine.supp"
    cat scripts/sanitize.supp scripts/sanitize-webengine.supp > "$engine_supp"
    ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0" \
      LSAN_OPTIONS="$LSAN_OPTIONS:suppressions=$engine_supp" \
      run "$t" "$t (page host)" --gtest_filter="$ENGINE_TESTS"
  else
    run "$t" "$t" "$@"
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "sanitize: FAILED: ${failed[*]}" >&2
  exit 1
fi
