#!/usr/bin/env bash
# Installs what is missing for the build and the tests, builds and runs every test (Corvane's, the
# fuzz targets' replay, the sanitizer run of the session scenario and the editor and window
# tests, then Pellicar's under wine).
set -Eeuo pipefail
trap 'rc=$?; echo "test: failed (status $rc) at line $LINENO: $BASH_COMMAND" >&2; exit $rc' ERR
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
export CORVANE_BUILD_TESTS=ON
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
# Every test program, fuzz target and Pellicar's run under the tests' own fonts (tests/fonts): the
# folders of the font packages set-up installs, DejaVu Sans the default face, so that the other fonts
# a machine has change no result.
export FONTCONFIG_PATH="$PWD/tests/fonts" FONTCONFIG_FILE=fonts.conf
# A decimal-comma locale and a Turkish one (its "I" lowers to a dotless i) for the tests, built into
# the build folder (LOCPATH) rather than installed on the machine; both runs below see them.
LOCALE_DIR="$(cd "$BUILD_DIR" && pwd)/locale"
for loc in de_DE tr_TR; do
  if [ ! -f "$LOCALE_DIR/$loc.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$LOCALE_DIR"
    # localedef may report the Debian sources' warnings with status 1; the files are what count.
    localedef -i "$loc" -f UTF-8 "$LOCALE_DIR/$loc.UTF-8" 2>/dev/null || true
  fi
done
COMMA_LOCALE=0
if [ "$(LOCPATH="$LOCALE_DIR" LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null)" = "," ]; then
  export LOCPATH="$LOCALE_DIR"
  COMMA_LOCALE=1
elif [ "${CI:-}" = true ]; then
  echo "test: could not build the de_DE.UTF-8 locale in $LOCALE_DIR" >&2
  exit 1
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
# Again under the decimal-comma locale: files and command text must not take the user's separators.
# Here each test program runs whole in one process (every test again, none leaning on a process of
# its own), which also spares a small machine a few thousand program starts.
if [ "$COMMA_LOCALE" = 1 ]; then
  echo "Running the tests again under de_DE.UTF-8, each test program whole"
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 CORVANE_JOBS="$JOBS" bash scripts/whole-tests.sh "$BUILD_DIR"
else
  echo "test: could not build the de_DE.UTF-8 locale; the decimal-comma run is skipped" >&2
fi
# Every fuzz target once over its seeds and saved reproducers, under ASan and UBSan (build-fuzz).
bash scripts/fuzz.sh --replay
# The session scenario and the editor's and main window's test programs under ASan, LSan and
# UBSan, built in the same folder over the same instrumented libraries.
bash scripts/sanitize.sh
# Under the decimal comma the session scenario alone (it drives both of the others' windows); the
# whole set again would cost a two-core machine ten more minutes.
if [ "$COMMA_LOCALE" = 1 ]; then
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 CORVANE_SANITIZE_TESTS=session bash scripts/sanitize.sh
fi
unset LOCPATH
if [ -f preview/CMakeLists.txt ]; then
  bash preview/test.sh
fi
