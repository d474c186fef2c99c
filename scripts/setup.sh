#!/usr/bin/env bash
# Installs what the build and the tests need. Idempotent; quick when all is present.
set -euo pipefail

PKGS=(build-essential cmake ninja-build pkg-config git dpkg-dev ccache
  qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-image-formats-plugins libfreetype-dev
  libfontconfig-dev libharfbuzz-dev libpugixml-dev libeigen3-dev libzip-dev zipcmp zipmerge ziptool
  libxxhash-dev zlib1g-dev libbenchmark-dev qpdf librsvg2-bin libimagequant-dev libgtest-dev libgmock-dev g++-mingw-w64-x86-64
  libz-mingw-w64-dev locales xvfb xauth wine wine64 fonts-dejavu-core fonts-liberation2 hp2xx poppler-utils potrace openssl
  librsvg2-tests clang libclang-rt-14-dev)

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

APT_UPDATED=0
apt_update() {
  if [ "$APT_UPDATED" = 0 ]; then
    $SUDO apt-get update -qq
    APT_UPDATED=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale, so the tests can show that files never take the user's separators.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not generate de_DE.UTF-8 (locale tests will skip)"
fi

# Clipper 6.4.2 source (the binary package lacks the Z coordinate).
DEPS_DIR="${CORVANE_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-deps}"
CLIPPER_DIR="$DEPS_DIR/polyclipping"
if [ ! -f "$CLIPPER_DIR/clipper.cpp" ]; then
  # A deb-src entry for each configured Debian source, derived from the machine's own lists.
  SRC_FILE=/etc/apt/sources.list.d/corvane-deb-src.sources
  if ! apt-cache showsrc libpolyclipping 2>/dev/null | grep -q '^Package:'; then
    tmp="$(mktemp)"
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      [ "$f" = "$SRC_FILE" ] && continue
      awk 'BEGIN{RS="";ORS="\n\n"} /Types:[^\n]*deb/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' "$f" >> "$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$tmp.list" || true
      if [ -s "$tmp.list" ]; then $SUDO cp "$tmp.list" /etc/apt/sources.list.d/corvane-deb-src.list; fi
      rm -f "$tmp.list"
    fi
    if [ -s "$tmp" ]; then $SUDO cp "$tmp" "$SRC_FILE"; fi
    rm -f "$tmp"
    APT_UPDATED=0
    apt_update
  fi
  work="$(mktemp -d)"
  chmod 777 "$work" # apt fetches as its own user
  (cd "$work" && apt-get source --download-only libpolyclipping >/dev/null)
  orig="$(ls "$work"/*.orig.tar.* | head -n1)"
  mkdir -p "$work/x"
  tar -xf "$orig" -C "$work/x"
  src="$(find "$work/x" -name clipper.cpp -path '*cpp*' | head -n1)"
  if [ -z "$src" ]; then echo "setup: clipper.cpp not found in $orig" >&2; exit 1; fi
  mkdir -p "$CLIPPER_DIR"
  cp "$(dirname "$src")/clipper.cpp" "$(dirname "$src")/clipper.hpp" "$CLIPPER_DIR/"
  rm -rf "$work"
  echo "setup: Clipper source in $CLIPPER_DIR"
fi
