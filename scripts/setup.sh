#!/usr/bin/env bash
# Installs what is missing and makes no apt call when everything is present.
#   bash scripts/setup.sh           what building and running Corvane needs (scripts/run.sh)
#   bash scripts/setup.sh --tests   that and what the tests add (scripts/test.sh, CI)
# Nothing in /etc is changed: Clipper's source is fetched by apt with a private source list, state
# and cache in a folder only the user running set-up can enter.
# Every failure says what failed in one line and exits non-zero.
set -Eeuo pipefail
trap 'rc=$?; echo "setup: failed (status $rc) at line $LINENO: $BASH_COMMAND" >&2; exit $rc' ERR
die() { echo "setup: $*" >&2; exit 1; }

# Building and running Corvane.
RUN_PKGS=(build-essential cmake ninja-build pkg-config git ccache dpkg-dev
  qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-image-formats-plugins qt6-translations-l10n libfreetype-dev libfontconfig-dev
  libharfbuzz-dev libicu-dev libpugixml-dev libeigen3-dev libzip-dev zipcmp zipmerge ziptool libxxhash-dev zlib1g-dev
  libimagequant-dev fonts-dejavu-core bzip2 xz-utils)
# What the tests add: GoogleTest, the benchmark library (CI builds bench/), the fuzz targets' clang
# and sanitizer runtimes with llvm's symbolizer (the leak suppressions match symbolized frames),
# Pellicar's cross compiler and wine, the decimal-comma locale's sources, fonts and the tools and
# sample files the tests compare against.
TEST_PKGS=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev llvm
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 xvfb xauth locales
  fonts-liberation2 fonts-freefont-ttf fonts-dejavu-extra fonts-urw-base35 fonts-noto-core fonts-cantarell qpdf librsvg2-bin librsvg2-tests hp2xx poppler-utils libpotrace-dev valgrind
  openssl)

PKGS=("${RUN_PKGS[@]}")
case "${1:-}" in
  --tests) PKGS+=("${TEST_PKGS[@]}") ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

for tool in dpkg-query apt-get apt-cache; do
  command -v "$tool" > /dev/null || die "'$tool' not found: set-up needs a Debian system with apt"
done

# Root, or sudo when installing or removing anything.
SUDO=()
need_root() { # $1: what for
  if [ "$(id -u)" = 0 ]; then return 0; fi
  if ! command -v sudo > /dev/null; then die "not root and no sudo: cannot $1 (run set-up as root)"; fi
  SUDO=(sudo)
}

# One dpkg-query for all of them. It exits 1 when it knows some of them not at all, as on a machine
# that never had them: those are missing too, so only what it printed counts.
query="$(dpkg-query -W -f='${Package} ${Status}\n' "${PKGS[@]}" 2>/dev/null)" || true
installed=" $(printf '%s\n' "$query" | awk '$NF == "installed" && $(NF-1) == "ok" {print $1}' | tr '\n' ' ') "
missing=()
for p in "${PKGS[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  need_root "install ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq ||
    die "'apt-get update' failed: check the network and the machine's apt sources"
  # One apt-cache call for all of them (each call loads apt's whole cache: a call per package took
  # a minute). It shows no record for a package no source offers; its status is not used.
  records="$(apt-cache show --no-all-versions "${missing[@]}" 2> /dev/null)" || true
  offered=" $(printf '%s\n' "$records" | awk '$1 == "Package:" {print $2}' | tr '\n' ' ') "
  unknown=()
  for p in "${missing[@]}"; do
    case "$offered" in *" $p "*) ;; *) unknown+=("$p") ;; esac
  done
  [ "${#unknown[@]}" = 0 ] || die "apt cannot find ${unknown[*]} in the machine's sources"
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    die "'apt-get install' failed for ${missing[*]}"
fi

# Earlier versions added these two deb-src lists; only they are removed, and only when present.
for f in /etc/apt/sources.list.d/corvane-deb-src.sources /etc/apt/sources.list.d/corvane-deb-src.list; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    echo "setup: removing $f (added by an earlier set-up)"
    need_root "remove $f"
    "${SUDO[@]}" rm -f -- "$f" || die "could not remove $f"
  fi
done

# Clipper 6.4.2 source (the binary package lacks the Z coordinate).
DEPS_DIR="${CORVANE_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-deps}"
CLIPPER_DIR="$DEPS_DIR/polyclipping"
if [ -f "$CLIPPER_DIR/clipper.cpp" ] && [ -f "$CLIPPER_DIR/clipper.hpp" ]; then
  exit 0
fi

# Everything apt writes goes below one folder made for this run, mode 0700: its lists, cache and the
# downloads. As root, apt's fetcher runs as root rather than as _apt (which could not enter it).
work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-setup.XXXXXXXX")"
trap 'rm -rf -- "$work"' EXIT
chmod 0700 "$work"
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"

# A deb-src entry for each Debian source the machine is configured with (the old lists skipped).
: > "$work/sources.list"
if [ -f /etc/apt/sources.list ]; then
  { grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true; } |
    sort -u > "$work/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  case "$f" in */corvane-deb-src.list) continue ;; esac
  { grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true; } >> "$work/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  case "$f" in */corvane-deb-src.sources) continue ;; esac
  awk 'BEGIN{RS="";ORS="\n\n"} /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' \
    "$f" > "$work/parts/$(basename "$f")"
done

APT=(apt-get -q
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
  -o "Dir::Cache::archives=$work/cache/archives")
if [ "$(id -u)" = 0 ]; then APT+=(-o APT::Sandbox::User=root); fi

echo "setup: fetching the Clipper source through apt (private lists in $work)"
"${APT[@]}" update -qq || die "'apt-get update' with the deb-src entries failed: check the network and the machine's apt sources"
# The files apt will fetch and verify, with their SHA-256 sums from the signed index.
uris="$(cd "$work/src" && "${APT[@]}" --print-uris source libpolyclipping | grep "^'")" ||
  die "apt names no source files for libpolyclipping (no deb-src entry offers it)"
(cd "$work/src" && "${APT[@]}" source --download-only libpolyclipping > /dev/null) ||
  die "apt could not download the libpolyclipping source"
orig="" dsc=""
while read -r _uri name _size hash; do
  case "$name" in */* | .* | "") echo "setup: unexpected file name '$name'" >&2; exit 1 ;; esac
  file="$work/src/$name"
  if [ -L "$file" ] || [ ! -f "$file" ] || [ ! -O "$file" ]; then
    echo "setup: $name was not fetched by apt" >&2
    exit 1
  fi
  if [ "${hash%%:*}" != SHA256 ] || [ "$(sha256sum < "$file" | cut -d' ' -f1)" != "${hash#SHA256:}" ]; then
    echo "setup: $name does not match its SHA-256 sum" >&2
    exit 1
  fi
  case "$name" in
    *.orig.tar.*) orig="$file" ;;
    *.dsc) dsc="$file" ;;
  esac
done <<< "$uris"
if [ -z "$orig" ] || [ -z "$dsc" ]; then echo "setup: apt named no .dsc and .orig.tar.* for libpolyclipping" >&2; exit 1; fi
# The .dsc names the same tarball.
if ! awk -v n="$(basename "$orig")" '$NF == n {found = 1} END {exit !found}' "$dsc"; then
  echo "setup: $(basename "$orig") is not the tarball the .dsc names" >&2
  exit 1
fi
mkdir -p "$work/x"
tar -xf "$orig" -C "$work/x" --no-same-owner --no-same-permissions || die "could not unpack $(basename "$orig")"
src="$(find "$work/x" -type f -name clipper.cpp -path '*cpp*' | head -n1)"
if [ -z "$src" ] || [ ! -f "$(dirname "$src")/clipper.hpp" ]; then
  echo "setup: clipper.cpp not found in $(basename "$orig")" >&2
  exit 1
fi
mkdir -p "$CLIPPER_DIR" || die "could not make $CLIPPER_DIR"
cp "$(dirname "$src")/clipper.cpp" "$(dirname "$src")/clipper.hpp" "$CLIPPER_DIR/" ||
  die "could not copy the Clipper source into $CLIPPER_DIR"
echo "setup: Clipper source in $CLIPPER_DIR"
