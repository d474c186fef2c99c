#!/usr/bin/env bash
# Runs every test program of a build whole, each in one process, in the folder and with the
# environment CTest gives its tests, the programs side by side (CORVANE_JOBS at a time, largest
# first), each within 30 minutes. Every test runs again, and none may lean on running alone in its
# process. Exits non-zero when a program fails, naming its failed tests with the end of its log.
#   scripts/whole-tests.sh [BUILD_DIR]      (scripts/test.sh runs it under the decimal-comma locale)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${CORVANE_BUILD_DIR:-build}}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export CORVANE_TEST_DATA="$PWD/tests/data"
# The tests' own fonts (tests/fonts), as CTest gives them.
export FONTCONFIG_PATH="$PWD/tests/fonts" FONTCONFIG_FILE=fonts.conf
LOGS="$BUILD_DIR/whole-tests"
rm -rf "$LOGS"
mkdir -p "$LOGS"

run_one() { # program path, logs folder
  local exe="$1" log start rc=0
  log="$2/$(basename "$exe").log"
  start=$SECONDS
  (cd "$(dirname "$exe")" && timeout --kill-after=30 1800 "./$(basename "$exe")") >"$log" 2>&1 || rc=$?
  if [ "$rc" = 0 ]; then
    echo "whole: $(basename "$exe") passed in $((SECONDS - start)) s"
  else
    # One write, so that the programs running beside it do not cut into the report.
    printf '%s\n%s\n%s\n' "whole: $(basename "$exe") FAILED (status $rc, log: $log)" \
      "$(grep -E "^\[  FAILED  \]" "$log" | sort -u)" "$(tail -n 60 "$log")"
    return 1
  fi
}
export -f run_one

programs="$(find "$BUILD_DIR/tests" -type f -perm -u+x -name '*_tests' -printf '%s %p\n' | sort -rn | cut -d' ' -f2-)"
if [ -z "$programs" ]; then
  echo "whole: no test programs in $BUILD_DIR/tests" >&2
  exit 1
fi
start=$SECONDS
if printf '%s\n' "$programs" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1" "$2"' _ {} "$LOGS"; then
  echo "whole: $(printf '%s\n' "$programs" | wc -l) test programs passed in $((SECONDS - start)) s"
else
  echo "whole: FAILED (logs in $LOGS)" >&2
  exit 1
fi
