#!/usr/bin/env bash
# Checks that set-up respects the machine (run by CI after scripts/test.sh):
#  1. /etc/apt holds no file the project added;
#  2. on a ready machine scripts/setup.sh (both lists) and scripts/run.sh make no apt call;
#  3. Clipper's source is taken only from the file apt fetched and verified, in a download folder
#     that no other user can write to (as root a throwaway user tries to plant a tarball there);
#  4. the two lists earlier set-ups added to /etc/apt are removed, and nothing else there (as root);
#  5. on a machine that has none of the packages, or some, set-up asks apt for exactly the missing
#     ones (dpkg-query replaced by a stand-in that knows only the packages it is told of);
#  6. every way set-up can fail says what failed in one line and exits non-zero: no apt, a failing
#     'apt-get update', a package apt cannot find, a failing install, a failing source fetch, not
#     root and no sudo.
# apt itself is replaced by a recording stand-in first on PATH; nothing is fetched.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
fail() { echo "check-setup: FAILED: $*" >&2; exit 1; }

T="$(mktemp -d)"
PLANTER=""
cleanup() {
  rm -rf -- "$T"
  if [ -n "$PLANTER" ]; then userdel "$PLANTER" 2>/dev/null || true; fi
}
trap cleanup EXIT

added_to_etc_apt() {
  { ls -d /etc/apt/sources.list.d/corvane* 2>/dev/null; grep -rIl -i corvane /etc/apt 2>/dev/null; } | sort -u || true
}

# 1
left="$(added_to_etc_apt)"
[ -z "$left" ] || fail "/etc/apt holds files the project added: $left"

# A stand-in for apt-get, apt-cache and apt: records each call; for the fetch it serves the files
# in $FAKE_APT_FILES as apt would (print-uris with their SHA-256 sums, then the download), then
# lets $FAKE_APT_PLANTER try to drop a tarball into the download folder.
mkdir -p "$T/bin"
cat > "$T/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$(basename "$0") $*" >> "$FAKE_APT_LOG"
args=" $* "
case "$args" in
  *" update "*)
    if [ -n "${FAKE_APT_UPDATE_FAILS:-}" ]; then echo "E: could not reach the sources" >&2; exit 100; fi
    ;;
  *" show "*)
    # A record for every package but those no source offers.
    for p in "$@"; do
      case "$p" in -* | show) continue ;; esac
      case " ${FAKE_APT_UNKNOWN:-} " in *" $p "*) ;; *) printf 'Package: %s\nVersion: 1\n\n' "$p" ;; esac
    done
    ;;
  *" install "*)
    if [ -n "${FAKE_APT_INSTALL_FAILS:-}" ]; then echo "E: install failed" >&2; exit 100; fi
    ;;
  *" --print-uris source "*)
    for f in "$FAKE_APT_FILES"/*; do
      echo "'http://127.0.0.1/$(basename "$f")' $(basename "$f") $(stat -c %s "$f") SHA256:$(cat "$f.sha256" 2>/dev/null || sha256sum < "$f" | cut -d' ' -f1)"
    done | grep -v "\.sha256' "
    ;;
  *" source "*)
    for f in "$FAKE_APT_FILES"/*; do
      case "$f" in *.sha256) ;; *) cp "$f" . ;; esac
    done
    stat -c %a "$PWD/.." > "$FAKE_APT_LOG.mode"
    if [ -n "${FAKE_APT_PLANTER:-}" ]; then
      if runuser -u "$FAKE_APT_PLANTER" -- sh -c 'echo planted > "$1/0planted.orig.tar.gz"' sh "$PWD" 2>/dev/null; then
        echo planted > "$FAKE_APT_LOG.planted"
      fi
    fi
    ;;
esac
exit 0
EOF
chmod +x "$T/bin/apt-get"
cp "$T/bin/apt-get" "$T/bin/apt-cache"
cp "$T/bin/apt-get" "$T/bin/apt"
export FAKE_APT_LOG="$T/apt.log" FAKE_APT_FILES="$T/files"

# 2: everything is present after scripts/test.sh.
: > "$FAKE_APT_LOG"
PATH="$T/bin:$PATH" bash scripts/setup.sh > /dev/null
PATH="$T/bin:$PATH" bash scripts/setup.sh --tests > /dev/null
# run.sh builds (nothing to do) and starts Corvane, stopped after a few seconds.
# Its settings go to a throwaway home; the Clipper source stays where set-up put it.
DEPS="${CORVANE_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-deps}"
mkdir -p "$T/home"
set +e
PATH="$T/bin:$PATH" HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" XDG_CACHE_HOME="$T/home/.cache" \
  XDG_DATA_HOME="$T/home/.local/share" CORVANE_DEPS_DIR="$DEPS" CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" \
  QT_QPA_PLATFORM=offscreen timeout -k 5 10 bash scripts/run.sh > "$T/run.log" 2>&1
rc=$?
set -e
[ "$rc" = 0 ] || [ "$rc" = 124 ] || { cat "$T/run.log" >&2; fail "scripts/run.sh ended with status $rc"; }
[ ! -s "$FAKE_APT_LOG" ] || fail "a ready machine's set-up called apt: $(cat "$FAKE_APT_LOG")"

# 5: a fresh machine and a partly set-up one. The stand-in dpkg-query answers as the real one does:
# a line for each package it knows, "no packages found matching" and status 1 for the rest.
cat > "$T/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
rc=0
for p in "$@"; do
  case "$p" in -*) continue ;; esac
  case " ${FAKE_DPKG_INSTALLED:-} " in
    *" $p "*) echo "$p install ok installed" ;;
    *) echo "dpkg-query: no packages found matching $p" >&2; rc=1 ;;
  esac
done
exit $rc
EOF
chmod +x "$T/bin/dpkg-query"
installs() { grep -E '^apt-get (.* )?install ' "$FAKE_APT_LOG" | sed -E 's/.*--no-install-recommends //' | tr ' ' '\n' | sed '/^$/d'; }
setup_with() { # $1: the packages installed; the rest go to setup.sh
  local have="$1"
  shift
  : > "$FAKE_APT_LOG"
  PATH="$T/bin:$PATH" FAKE_DPKG_INSTALLED="$have" CORVANE_DEPS_DIR="$DEPS" bash scripts/setup.sh "$@" > "$T/setup.out" 2>&1
}
setup_with "" --tests || { cat "$T/setup.out" >&2; fail "set-up failed on a machine with none of its packages"; }
grep -q '^apt-get .*update' "$FAKE_APT_LOG" || fail "set-up on a fresh machine did not update apt's lists"
# Each apt-cache call loads apt's whole cache (a second or more): one call asks for every package.
shows="$(grep -c '^apt-cache .*show' "$FAKE_APT_LOG" || true)"
[ "$shows" = 1 ] || fail "set-up on a fresh machine called apt-cache $shows times, not once"
all_pkgs="$(installs)"
[ "$(printf '%s\n' "$all_pkgs" | wc -l)" -ge 20 ] || fail "set-up on a fresh machine asked apt for too little: $all_pkgs"
for p in cmake qt6-base-dev libgtest-dev xvfb; do
  printf '%s\n' "$all_pkgs" | grep -qx -- "$p" || fail "set-up on a fresh machine did not ask for $p"
done
# Half of them present: only the other half is asked for.
setup_with "$(printf '%s\n' "$all_pkgs" | awk 'NR % 2 == 1' | tr '\n' ' ')" --tests ||
  { cat "$T/setup.out" >&2; fail "set-up failed on a partly set-up machine"; }
[ "$(installs | sort)" = "$(printf '%s\n' "$all_pkgs" | awk 'NR % 2 == 0' | sort)" ] ||
  fail "a partly set-up machine's set-up asked for $(installs | tr '\n' ' ')"
# All present: no apt call at all.
all_line="$(printf '%s\n' "$all_pkgs" | tr '\n' ' ')"
setup_with "$all_line" --tests || { cat "$T/setup.out" >&2; fail "set-up failed with every package present"; }
[ ! -s "$FAKE_APT_LOG" ] || fail "set-up called apt with every package present: $(cat "$FAKE_APT_LOG")"

# 6: each failure says one line on standard error naming what failed, and ends with a non-zero status
# (apt's own words, which the stand-in keeps short, go before it).
fails_saying() { # $1: what set-up's last line must say; the command follows
  local want="$1"
  shift
  set +e
  "$@" > "$T/fail.out" 2> "$T/fail.err"
  local rc=$?
  set -e
  [ "$rc" != 0 ] || fail "set-up reported success where it should fail with \"$want\""
  [ "$(grep -c '^setup: ' "$T/fail.err")" = 1 ] || fail "set-up's failure \"$want\" is not one line: $(cat "$T/fail.err")"
  grep '^setup: ' "$T/fail.err" | grep -q -- "$want" || fail "set-up's failure said \"$(cat "$T/fail.err")\", not \"$want\""
}
fails_saying "'apt-get update' failed" env FAKE_APT_UPDATE_FAILS=1 PATH="$T/bin:$PATH" FAKE_DPKG_INSTALLED="" \
  CORVANE_DEPS_DIR="$DEPS" bash scripts/setup.sh
fails_saying "apt cannot find qt6-svg-dev" env FAKE_APT_UNKNOWN="qt6-svg-dev" PATH="$T/bin:$PATH" FAKE_DPKG_INSTALLED="" \
  CORVANE_DEPS_DIR="$DEPS" bash scripts/setup.sh
fails_saying "'apt-get install' failed" env FAKE_APT_INSTALL_FAILS=1 PATH="$T/bin:$PATH" FAKE_DPKG_INSTALLED="" \
  CORVANE_DEPS_DIR="$DEPS" bash scripts/setup.sh
# The source fetch: every package present, no Clipper source yet, and apt's lists cannot be had.
fails_saying "deb-src entries failed" env FAKE_APT_UPDATE_FAILS=1 PATH="$T/bin:$PATH" FAKE_DPKG_INSTALLED="$all_line" \
  CORVANE_DEPS_DIR="$T/deps-none" bash scripts/setup.sh
# No apt at all: a PATH holding only the few tools set-up reaches before it looks for apt (and
# after, in the case below), apt and sudo not among them.
mkdir -p "$T/noapt"
for n in bash env sh id dpkg-query awk mawk tr grep sed cat printf mktemp rm mkdir chmod dirname basename; do
  f="$(command -v "$n" 2> /dev/null)" || continue
  case "$f" in /*) ln -sf "$f" "$T/noapt/$n" ;; esac
done
fails_saying "'apt-get' not found" env PATH="$T/noapt" bash scripts/setup.sh
# Not root and no sudo: a stand-in id names another user, and the PATH has no sudo.
mkdir -p "$T/user"
printf '#!/bin/sh\nif [ "$1" = -u ]; then echo 1000; else exec /usr/bin/id "$@"; fi\n' > "$T/user/id"
chmod +x "$T/user/id"
cp "$T/bin/apt-get" "$T/bin/apt-cache" "$T/bin/dpkg-query" "$T/user/"
fails_saying "not root and no sudo" env PATH="$T/user:$T/noapt" FAKE_DPKG_INSTALLED="" CORVANE_DEPS_DIR="$DEPS" \
  bash scripts/setup.sh
rm -f -- "$T/bin/dpkg-query"

# 3: a genuine source package, served by the stand-in.
mkdir -p "$T/pkg/polyclipping-6.4.2/cpp" "$FAKE_APT_FILES"
echo "// genuine clipper.cpp" > "$T/pkg/polyclipping-6.4.2/cpp/clipper.cpp"
echo "// genuine clipper.hpp" > "$T/pkg/polyclipping-6.4.2/cpp/clipper.hpp"
tar -cjf "$FAKE_APT_FILES/libpolyclipping_6.4.2.orig.tar.bz2" -C "$T/pkg" polyclipping-6.4.2
orig_sum="$(sha256sum < "$FAKE_APT_FILES/libpolyclipping_6.4.2.orig.tar.bz2" | cut -d' ' -f1)"
printf 'Source: libpolyclipping\nChecksums-Sha256:\n %s %s libpolyclipping_6.4.2.orig.tar.bz2\n' \
  "$orig_sum" "$(stat -c %s "$FAKE_APT_FILES/libpolyclipping_6.4.2.orig.tar.bz2")" \
  > "$FAKE_APT_FILES/libpolyclipping_6.4.2-7.dsc"
if [ "$(id -u)" = 0 ] && command -v useradd > /dev/null && command -v runuser > /dev/null; then
  PLANTER="corvplant$$"
  useradd --system --no-create-home --shell /usr/sbin/nologin "$PLANTER"
  export FAKE_APT_PLANTER="$PLANTER"
fi
fetch() { # $1: a fresh deps folder
  : > "$FAKE_APT_LOG"
  rm -f "$FAKE_APT_LOG.mode" "$FAKE_APT_LOG.planted"
  PATH="$T/bin:$PATH" CORVANE_DEPS_DIR="$1" bash scripts/setup.sh > "$T/fetch.log" 2>&1
}
fetch "$T/deps1" || { cat "$T/fetch.log" >&2; fail "set-up could not take the served source"; }
[ "$(cat "$T/deps1/polyclipping/clipper.cpp")" = "// genuine clipper.cpp" ] || fail "clipper.cpp is not the served one"
[ "$(cat "$FAKE_APT_LOG.mode")" = 700 ] || fail "the download folder has mode $(cat "$FAKE_APT_LOG.mode"), not 700"
[ ! -e "$FAKE_APT_LOG.planted" ] || fail "another user could write into the download folder"
if [ -n "$PLANTER" ]; then echo "check-setup: user $PLANTER could not plant a file in the download folder"; fi
grep -q "Dir::State::Lists=" "$FAKE_APT_LOG" || fail "apt ran without a private state folder"
if grep -v -- "-o Dir::Etc::SourceList=" "$FAKE_APT_LOG" | grep -q .; then fail "apt ran with the system's source lists"; fi
# A tarball that does not match the sum apt verified is refused.
echo "// planted clipper.cpp" > "$T/pkg/polyclipping-6.4.2/cpp/clipper.cpp"
tar -cjf "$FAKE_APT_FILES/libpolyclipping_6.4.2.orig.tar.bz2" -C "$T/pkg" polyclipping-6.4.2
echo "$orig_sum" > "$FAKE_APT_FILES/libpolyclipping_6.4.2.orig.tar.bz2.sha256"
if fetch "$T/deps2"; then fail "a tarball that does not match its sum was taken"; fi
[ ! -e "$T/deps2/polyclipping/clipper.cpp" ] || fail "a refused tarball left a clipper.cpp"

# 4
if [ "$(id -u)" = 0 ] && [ "${CI:-}" = true ]; then
  old1=/etc/apt/sources.list.d/corvane-deb-src.sources old2=/etc/apt/sources.list.d/corvane-deb-src.list
  keep=/etc/apt/sources.list.d/corvane-check-keep.list.disabled
  echo "# old deb-src entries" > "$old1"
  echo "# old deb-src entries" > "$old2"
  echo "# not set-up's" > "$keep"
  set +e
  PATH="$T/bin:$PATH" bash scripts/setup.sh > /dev/null 2>&1
  rc=$?
  set -e
  kept=0
  [ -e "$keep" ] && kept=1
  rm -f "$old1" "$old2" "$keep"
  [ "$rc" = 0 ] || fail "set-up failed removing the old lists"
  [ "$kept" = 1 ] || fail "set-up removed a file it had not added"
  [ -z "$(added_to_etc_apt)" ] || fail "set-up left its old lists in /etc/apt"
fi
echo "check-setup: passed"
