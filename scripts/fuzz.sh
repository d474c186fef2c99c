#!/usr/bin/env bash
# Fuzzes one target of fuzz/ with libFuzzer under ASan and UBSan:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Fork mode, 2 GB and 10 s per input. The corpus it grows is kept in build-fuzz/corpus/TARGET (the
# seeds in fuzz/corpus/TARGET stay as they are); a crash, leak, time-out or out-of-memory input is
# saved in fuzz/regressions/TARGET/ and belongs in the repository once mended.
#   scripts/fuzz.sh --replay   runs every target once over its seeds and saved reproducers and
#                              names the slowest input with its time.
#   scripts/fuzz.sh --list     names the targets.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/instrumented-build.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Qt and the system libraries are not instrumented: their allocations are not ours to report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets() { for f in fuzz/*.cpp; do basename "$f" .cpp; done; }

build() {
  instrumented_configure
  cmake --build "$BUILD_DIR" -j "$JOBS" --target "$@"
}

case "${1:-}" in
  --list)
    targets
    exit 0 ;;
  --replay)
    build fuzz_all
    failed=()
    slowest_ms=0
    slowest=""
    for t in $(targets); do
      inputs=()
      for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do
        if [ -d "$d" ]; then
          while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f ! -name '.*' -print0 | sort -z)
        fi
      done
      if [ "${#inputs[@]}" = 0 ]; then
        echo "fuzz: $t has no seeds in fuzz/corpus/$t" >&2
        failed+=("$t")
        continue
      fi
      start=$SECONDS
      log="$BUILD_DIR/fuzz/$t.replay.log"
      if "$BUILD_DIR/fuzz/fuzz_$t" -rss_limit_mb=2048 -timeout=10 "${inputs[@]}" >"$log" 2>&1; then
        # libFuzzer says "Executed FILE in N ms" for each input.
        read -r ms input < <(awk '$1 == "Executed" && $(NF) == "ms" {print $(NF-1), $2}' "$log" | sort -rn | head -n 1) || true
        echo "fuzz: $t: ${#inputs[@]} inputs replayed in $((SECONDS - start)) s (slowest ${ms:-?} ms: ${input:-?})"
        if [ -n "${ms:-}" ] && [ "$ms" -gt "$slowest_ms" ]; then slowest_ms=$ms; slowest="$input"; fi
      else
        echo "fuzz: $t FAILED (log: $BUILD_DIR/fuzz/$t.replay.log)" >&2
        tail -n 40 "$BUILD_DIR/fuzz/$t.replay.log" >&2
        failed+=("$t")
      fi
    done
    # Each input is meant to replay within a quarter of the 10 s limit on a quiet machine.
    echo "fuzz: the slowest input: $slowest in $slowest_ms ms (the limit is 10000 ms an input)"
    if [ "${#failed[@]}" -gt 0 ]; then
      echo "fuzz: FAILED: ${failed[*]}" >&2
      exit 1
    fi
    exit 0 ;;
  ""|-h|--help)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2 ;;
esac

TARGET="$1"
SECONDS_TO_RUN="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))
if [ ! -f "fuzz/$TARGET.cpp" ]; then
  echo "fuzz: no target fuzz/$TARGET.cpp (targets: $(targets | tr '\n' ' '))" >&2
  exit 2
fi
build "fuzz_$TARGET"
CORPUS="$BUILD_DIR/corpus/$TARGET"
ARTIFACTS="fuzz/regressions/$TARGET"
mkdir -p "$CORPUS" "$ARTIFACTS"
SEEDS=()
if [ -d "fuzz/corpus/$TARGET" ]; then SEEDS+=("fuzz/corpus/$TARGET"); fi
MARK="$(mktemp)"
trap 'rm -f "$MARK"' EXIT
# Fork mode goes on after a time-out or an out-of-memory input (saved like a crash) and stops at
# the first crash; whatever was saved is listed at the end and fails the run.
rc=0
"$BUILD_DIR/fuzz/fuzz_$TARGET" -fork="${CORVANE_FUZZ_FORKS:-1}" -ignore_crashes=0 \
  -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -max_total_time="$SECONDS_TO_RUN" \
  -artifact_prefix="$ARTIFACTS/" "$@" "$CORPUS" "${SEEDS[@]}" || rc=$?
found="$(find "$ARTIFACTS" -type f -newer "$MARK")"
if [ -n "$found" ]; then
  echo "fuzz: $TARGET saved inputs to mend:" >&2
  echo "$found" >&2
  [ "$rc" != 0 ] || rc=1
fi
exit "$rc"
