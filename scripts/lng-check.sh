#!/usr/bin/env bash
# Lists, per shipped language, the texts the program can show that its language file does not
# translate: the forms, frames and dialogs are built offscreen and walked (texts left in English),
# the marked texts "(__...__)" of the code and the captions of MenuTree.txt are looked up.
#
#   bash scripts/lng-check.sh [out-folder]     (default: build/lng-check)
#
# Writes <out>/<code>.missing.lng per language: a language-file fragment with the missing keys and
# their English texts ("R=" lines with an empty "L=" to fill in; form and menu keys with the English
# value to replace), followed by "; no key reaches:" lines for texts of components that have no
# name (give them one in code). Copy the translated lines into resources/System/<code>.lng.
# <out>/<code>.clipped.txt lists the captions too wide for their controls in that language.
# Exit status 0 when every language is complete.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_BUILD_DIR:-build}"
OUT="${1:-$BUILD_DIR/lng-check}"
CORVANE_JOBS="${CORVANE_JOBS:-3}" bash scripts/build.sh --target shell_window_tests corvane >/dev/null || exit 2
rm -rf "$OUT"
mkdir -p "$OUT"
BIN="$BUILD_DIR/bin/shell_window_tests"
[ -x "$BIN" ] || BIN="$(find "$BUILD_DIR" -name shell_window_tests -type f -perm -u+x | head -1)"
QT_QPA_PLATFORM=offscreen CORVANE_LNG_REPORT="$OUT" "$BIN" \
  --gtest_filter='TranslationCoverage.Every*:TranslationCoverage.Clipped*' >"$OUT/test.log" 2>&1
status=$?
complete=1
for f in resources/System/*.lng; do
  code="$(basename "$f" .lng)"
  [ "$code" = en ] && continue
  m="$OUT/$code.missing.lng"
  if [ -s "$m" ]; then
    complete=0
    keys=$(grep -c '^R=\|^[A-Za-z_0-9]*\.[A-Z]*=' "$m")
    unreachable=$(grep -c '^; no key reaches' "$m")
    printf '%-3s %5d missing, %3d without a key   %s\n' "$code" "$keys" "$unreachable" "$m"
  else
    printf '%-3s complete\n' "$code"
  fi
  if [ -s "$OUT/$code.clipped.txt" ]; then
    printf '    %d captions wider than their controls   %s\n' "$(wc -l <"$OUT/$code.clipped.txt")" "$OUT/$code.clipped.txt"
  fi
done
if [ $status -ne 0 ] && [ $complete -eq 1 ]; then
  echo "the coverage tests failed: see $OUT/test.log"
  exit 2
fi
[ $complete -eq 1 ]
