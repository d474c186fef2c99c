#!/usr/bin/env bash
# Builds the benchmark programs (Release, in build-bench/ or $CORVANE_BENCH_DIR) and runs the engine
# benchmark: each engine's time and instruction count as a ratio to Clipper 6.4.2 direct (in the same
# process, on the same input) and the growth from 1k to 10k
# (100k for the cutting order), the command text of nested squares beside as many side by side,
# then saving and opening design files of 10k and 100k shapes beside their floors and large designs
# imported and opened in the window, then tracing
# beside libpotrace, the SVG import's preview, and the program's start-up (under xvfb-run when
# installed). Ends with a summary of the rows users wait on: each a ratio to its
# peer or floor of the same run, with the growth where it has sizes. Extra arguments go to the engine
# benchmark, e.g. --max-polys=1000 (--max-union=100000 adds the unions past 40,000 rings).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_BENCH_DIR:-build-bench}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCH=ON -DCORVANE_BUILD_TESTS=OFF
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target engine_bench cut_nest_bench design_file_bench large_design_bench trace_bench svg_preview_bench svg_import_bench startup_bench cut_mode_bench corvane
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
"$BUILD_DIR/bench/engine_bench" "$@" | tee "$OUT/engine.txt"
# How far each engine's dense offset lies from the exact one, at the bench's grid and arc tolerance
# and Clipper at its unit grid: the accuracy that goes beside the dense rows' ratios.
{ "$BUILD_DIR/bench/engine_bench" --dense-distance=1000
  "$BUILD_DIR/bench/engine_bench" --offset-scale=1 --offset-arc-tol=0.025 --dense-engine=clipper --dense-distance=1000
} | tee "$OUT/distance.txt"
# Squares nested each inside the next beside as many side by side, through BuildPltFile (method 1).
"$BUILD_DIR/bench/cut_nest_bench" | tee "$OUT/nest.txt"
# Design files through the library and in the real main window; without the processor's counter the
# window rows of 10k shapes are counted once under callgrind (when installed).
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/design_file_bench" 3 100000 --callgrind | tee "$OUT/design.txt"
# The zigzag drawing's import and the opens of 10k and 100k shapes in the real main window: the
# window's thread's processor time and the longest time between the event loop's turns beside the floors.
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/large_design_bench" 3 | tee "$OUT/large.txt"
# Tracing beside libpotrace in the same process (when libpotrace-dev is installed): line art and
# text of 1, 4 and 16 megapixels and real pictures from Debian packages, one thread, at mid-grey and
# at the default tolerance, with instructions beside wall time.
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/trace_bench" | tee "$OUT/trace.txt"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/svg_preview_bench" | tee "$OUT/svg.txt"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/svg_import_bench" --first-second-runs=5 | tee "$OUT/svgimport.txt"
CORVANE_HUGE_PAGES=0 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/svg_import_bench" --first-second-runs=5 |
  tee -a "$OUT/svgimport.txt"
# Cut mode in and out of 1,400 zigzag paths of 5,000 points in the real main window.
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/bench/cut_mode_bench" | tee "$OUT/cutmode.txt"
if command -v xvfb-run >/dev/null; then
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/bench/startup_bench" | tee "$OUT/startup.txt"
else
  "$BUILD_DIR/bench/startup_bench" | tee "$OUT/startup.txt"
fi

echo
echo "== Where users wait: each row as a ratio to its peer or floor in this run (growth where it has sizes)"
awk '/shown and taking input/ { printf "start-up: main window shown and taking input %s s (least of runs), goal <= 1 s, ratio to goal %s\n", $(NF-6), $NF }
     /page host and printers started/ { printf "start-up: page host and printers started too %s s\n", $(NF-1) }' "$OUT/startup.txt"
awk '/ shapes / { n = $1 }
     $1 == "save" { printf "save %6d shapes: %s ms, floor (body write + default deflate) %s ms, ratio %s (goal <= 3)\n", n, $2, $5, $NF }
     $1 == "open" { printf "open %6d shapes: %s ms, floor (body read + inflate) %s ms, ratio %s (goal <= 3)\n", n, $2, $5, $NF }
     $1 ~ /^window-(open-command|open|open-drawn|save|save-after-idle)$/ { for (i = 1; i < NF; i++) if ($i == "floor") fl = $(i + 1) }
     $1 == "window-open-command" { printf "open in the main window %6d shapes, the command alone (no input taken): %s ms, floor (body read + inflate) %s ms, ratio %s, instructions ratio %s (goal <= 1.5)\n", n, $2, fl, $(NF-3), $NF }
     $1 == "window-open" { printf "open in the main window %6d shapes, with its events and the drawing steps run meanwhile: %s ms, floor (body read + inflate) %s ms, ratio %s, instructions ratio %s\n", n, $2, fl, $(NF-3), $NF }
     $1 == "window-open-drawn" { printf "open in the main window %6d shapes, until the view is drawn: %s ms, ratio %s, instructions ratio %s\n", n, $2, $(NF-3), $NF }
     $1 == "window-first-open" { printf "first open in the main window %6d shapes (as the editing face first shows): %s ms, ratio %s\n", n, $2, $NF }
     $1 == "window-save" { printf "save in the main window %6d shapes, the preview to draw: %s ms, floor (body write + deflate) %s ms, ratio %s, instructions ratio %s\n", n, $2, fl, $(NF-3), $NF }
     $1 == "window-save-after-idle" { printf "save in the main window %6d shapes, the preview drawn ahead while idle: %s ms, floor (body write + deflate) %s ms, ratio %s, instructions ratio %s (goal <= 1.5)\n", n, $2, fl, $(NF-3), $NF }
     $2 == "parts" && $3 == "window-save" { for (i = 1; i < NF; i++) if ($i == "ratio") r = $(i + 1); printf "save in the main window %6d small parts, the preview to draw: %s ms, floor (body write + deflate) %s ms, ratio %s (goal <= 1.5)\n", $1, $4, $7, r }
     /^growth/ { print "save/open " $0 }' "$OUT/design.txt"
awk '/first and second import in one process/ { heap = $NF; sub(/:$/, "", heap); heap = ($(NF-1) == "huge") ? "huge pages (as Corvane starts)" : "small pages" }
     $1 == "first" || $1 == "second" { f = "?"; for (i = 1; i < NF; i++) if ($(i + 1) == "page") f = $i
       printf "SVG import of 100,000 small paths, heap on %s, %s in the process: %s ms, %s page faults\n", heap, $1, $3, f }
     $1 == "first/second:" { sub(/^first\/second: /, ""); print "SVG import of 100,000 small paths, heap on " heap ", first against second: " $0 }
     $1 == "first/second" && $2 == "over" { sub(/^first\/second /, ""); print "SVG import of 100,000 small paths, heap on " heap ", first against second " $0 }' "$OUT/svgimport.txt"
awk '$1 == "cut-in" || $1 == "cut-out" { for (i = 1; i < NF; i++) { if ($i == "complete") c = $(i + 1); if ($i == "stall") st = $(i + 1); if ($i == "floor") fl = $(i + 1) }
       printf "%s of 7 million points: complete %s ms, event loop stalled at most %s ms, floor (one drawing on the window thread) %s ms\n", $1, c, st, fl }' "$OUT/cutmode.txt"
awk '$1 == "nested" && NF == 7 { printf "command text of %s squares nested each inside the next: %s ms, ratio to as many side by side %s (goal: about 1)\n", $2, $3, $7 }' "$OUT/nest.txt"
# Rows from the engine benchmark's summary table (work, engine, n, ms, ratio to Clipper 6.4.2 in the
# same process, growth, then millions of instructions, their ratio and growth: "-" where the
# processor's counters are not available, which the table's head says).
grep -m1 '^instruction counts: not available' "$OUT/engine.txt" || true
row() { # label, regular expression of the work column
  local lines
  lines="$(awk -v re="$2" '$1 ~ re && NF == 9 && $4 ~ /^[0-9.]+$/ { printf "  %-16s %-10s %8s %10s ms  ratio %-9s growth %-8s  %s Minstr  ratio %-9s growth %s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }' "$OUT/engine.txt")"
  echo "$1:"
  if [ -n "$lines" ]; then echo "$lines"; else echo "  (no case in this run)"; fi
}
row "large round offset of 64-gons (goal <= 2x Clipper 6.4.2, growth <= n^1.3)" '^offset-64gon'
row "dense offsets, 200 and 100 units, 1k and 10k shapes (goal <= 1x Clipper 6.4.2, growth <= Clipper's)" '^offset(100|200)-'
echo "  (not like for like: the outlines' largest distance from the exact 200-unit offset of 1k 64-gons; the README's table sets the work beside Clipper at like accuracy)"
sed -n 's/^offset200-64gon\/\([a-z]*\)\/\([0-9]*\) grid \([^:]*\): largest distance from the exact offset \([0-9.]*\).*, \([0-9]*\) stray rings.*/  \1 (grid \3): \4 units, \5 stray rings/p' "$OUT/distance.txt"
row "star polygon {5000/7}: weld and offset (goal <= 5x Clipper 6.4.2's even-odd union, its region)" 'star'
grep '^union-star/.* rings' "$OUT/engine.txt" | sed 's/^/  /' || true
row "command text of a cut job (ratio* to flatten-and-print alone, goal <= 3, growth <= n^1.1)" '^cut-job'
row "contour-manager union of overlapping circles (goal <= 2x Clipper 6.4.2)" '^union-circle'
row "unions of 64-gons (past 40,000 rings with --max-union; goal growth <= n^1.3)" '^union-64gon'
echo "trace beside libpotrace on the same grey rows, one thread (goal <= 2x its instructions; ink within 5 %):"
awk 'f && NF { print "  " $0 } /^picture +tol/ { f = 1; print "  " $0 }' "$OUT/trace.txt"
