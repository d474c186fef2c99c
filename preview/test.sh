#!/usr/bin/env bash
# Configures, cross-builds and runs Pellicar's tests: Windows programs run under wine with a
# private prefix in the build folder, no display. Fails on any test failure.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="${PELLICAR_BUILD_DIR:-$HERE/build}"
JOBS="${CORVANE_JOBS:-$(nproc)}"

missing=()
for tool in x86_64-w64-mingw32-g++ wine wineboot wineserver cmake ctest; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ! -f /usr/x86_64-w64-mingw32/include/zlib.h ]; then missing+=("libz-mingw-w64-dev"); fi
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "${CI:-}" = "true" ] || [ "${PELLICAR_REQUIRED:-0}" = "1" ]; then
    echo "preview: FAILED: missing ${missing[*]}" >&2
    exit 1
  fi
  echo "==================================================================" >&2
  echo "preview: SKIPPED, missing ${missing[*]} (scripts/setup.sh --tests installs them)" >&2
  echo "==================================================================" >&2
  exit 0
fi

mkdir -p "$BUILD"
BUILD="$(cd "$BUILD" && pwd)"
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export HOME="${HOME:-$BUILD}"
unset DISPLAY WAYLAND_DISPLAY

GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi
cmake -S "$HERE" -B "$BUILD" "${GENERATOR[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$HERE/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$HERE/cmake/wine-run.sh" \
  -DPELLICAR_WINEPREFIX="$WINEPREFIX" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# Only our own prefix's server is stopped.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/.pellicar-ready" ]; then
  echo "preview: creating the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "preview: FAILED: wineboot did not create $WINEPREFIX" >&2; exit 1; }
  # Windows without an X server: wine's null display driver.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.pellicar-ready"
fi

# One server for every test program, started here with its output away from CTest's pipes (a
# server started by a test would hold that test's output open until it exits).
wineserver -p >/dev/null 2>&1 </dev/null || true  # already running: fine

# An archive written by another ZIP writer (Python's zipfile): streamed with data descriptors,
# a ZIP64 extra field in the local header.
if command -v python3 >/dev/null 2>&1; then
  mkdir -p "$BUILD/python-fixtures"
  python3 - "$BUILD/python-fixtures/python.kvr" <<'PY'
import sys, zipfile

class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()

with open(sys.argv[1], "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("CDOC", "w") as f:
            f.write(b"document body " * 200)
        with z.open("PREVIEW", "w", force_zip64=True) as f:
            f.write(bytes(i % 251 for i in range(4096)))
PY
fi

if ! ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300; then
  echo "==================================================================" >&2
  echo "preview: Pellicar TESTS FAILED (see above)" >&2
  echo "==================================================================" >&2
  exit 1
fi
