#!/usr/bin/env bash
# Proves the README's two commands on a really fresh system: makes a minimal Debian 12 root in a
# folder (mmdebstrap, from the machine's own configured Debian sources), puts a clean clone of this
# repository's HEAD in it and, chrooted there in a mount namespace of its own:
#   1. bash scripts/run.sh   with the program told to end once its window is shown and takes input
#                            (CORVANE_QUIT_WHEN_READY=1), on an Xvfb display of this machine;
#   2. bash scripts/test.sh  every test.
# Needs root, mmdebstrap and Xvfb here (it installs the two when missing). Takes about an hour on
# 8 cores (the root, then every package, a cold build and the whole suite); CI does not run it.
#   sudo bash scripts/check-fresh-machine.sh [folder]     (default: a new folder under /var/tmp)
# The folder is removed at the end unless CORVANE_KEEP_ROOT=1.
set -Eeuo pipefail
trap 'rc=$?; echo "check-fresh-machine: failed (status $rc) at line $LINENO: $BASH_COMMAND" >&2; exit $rc' ERR
die() { echo "check-fresh-machine: $*" >&2; exit 1; }
cd "$(dirname "$0")/.."
REPO="$PWD"

[ "$(id -u)" = 0 ] || die "needs root (mmdebstrap, chroot and mounts)"
git -C "$REPO" rev-parse --verify -q HEAD > /dev/null || die "$REPO is not a git checkout with a commit"
need=()
command -v mmdebstrap > /dev/null || need+=(mmdebstrap)
command -v Xvfb > /dev/null || need+=(xvfb)
command -v unshare > /dev/null || need+=(util-linux)
if [ "${#need[@]}" -gt 0 ]; then
  echo "check-fresh-machine: installing ${need[*]}"
  apt-get update -qq || die "'apt-get update' failed"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" > /dev/null ||
    die "could not install ${need[*]}"
fi

ROOTFS="${1:-$(mktemp -d /var/tmp/corvane-fresh.XXXXXXXX)}"
mkdir -p "$ROOTFS"
[ -z "$(ls -A "$ROOTFS")" ] || die "$ROOTFS is not empty"
XDISP=""
XPID=""
cleanup() {
  if [ -n "$XPID" ]; then kill "$XPID" 2> /dev/null || true; fi
  if [ "${CORVANE_KEEP_ROOT:-}" != 1 ]; then rm -rf --one-file-system -- "$ROOTFS"; fi
}
trap cleanup EXIT

# The machine's own Debian sources, one-line and deb822 files alike.
sources=()
[ -f /etc/apt/sources.list ] && grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list && sources+=(/etc/apt/sources.list)
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
[ "${#sources[@]}" -gt 0 ] || die "this machine has no apt sources to build the root from"

stamp() { date +%s; }
t0="$(stamp)"
echo "check-fresh-machine: a minimal bookworm root in $ROOTFS"
mmdebstrap --variant=minbase --quiet bookworm "$ROOTFS" "${sources[@]}" || die "mmdebstrap failed"
t1="$(stamp)"
cp /etc/resolv.conf "$ROOTFS/etc/resolv.conf"
git clone -q --no-local --no-hardlinks "$REPO" "$ROOTFS/root/corvane" || die "could not clone $REPO"
git -C "$ROOTFS/root/corvane" log -1 --format='check-fresh-machine: testing %h %s'
mkdir -p "$ROOTFS/tmp/.X11-unix"

# A display on this machine, its socket bound into the root.
for n in $(seq 91 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then XDISP="$n"; break; fi
done
[ -n "$XDISP" ] || die "no free X display number"
Xvfb ":$XDISP" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
XPID=$!
for _ in $(seq 1 50); do [ -S "/tmp/.X11-unix/X$XDISP" ] && break; sleep 0.1; done
[ -S "/tmp/.X11-unix/X$XDISP" ] || die "Xvfb did not start on :$XDISP"

# Runs one command in the root as a fresh login would: private mounts that vanish with the namespace.
in_root() { # $1: the command line
  unshare --mount --propagation private -- bash -c '
    set -e
    R="$1"
    mount -t proc proc "$R/proc"
    mount --rbind /sys "$R/sys"
    mount --rbind /dev "$R/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$R/dev/shm"
    mount --bind /tmp/.X11-unix "$R/tmp/.X11-unix"
    exec chroot "$R" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      TERM=dumb LANG=C.UTF-8 ${CORVANE_JOBS:+CORVANE_JOBS=$CORVANE_JOBS} DISPLAY=":$2" \
      /bin/bash -c "cd /root/corvane && $3"
  ' in_root "$ROOTFS" "$XDISP" "$1"
}

echo "check-fresh-machine: bash scripts/run.sh (the program ends once its window takes input)"
# The build comes first, so the bound is generous; a program that never gets ready ends there.
if in_root "CORVANE_QUIT_WHEN_READY=1 timeout -k 10 7200 bash scripts/run.sh" > "$ROOTFS/run.log" 2>&1; then rc=0; else rc=$?; fi
t2="$(stamp)"
tail -n 5 "$ROOTFS/run.log"
[ "$rc" = 0 ] || { CORVANE_KEEP_ROOT=1; die "bash scripts/run.sh ended with status $rc (log kept: $ROOTFS/run.log)"; }
grep -qx shown "$ROOTFS/run.log" && grep -qx ready "$ROOTFS/run.log" ||
  { CORVANE_KEEP_ROOT=1; die "Corvane did not show its window (log kept: $ROOTFS/run.log)"; }

echo "check-fresh-machine: bash scripts/test.sh"
if in_root "bash scripts/test.sh" > "$ROOTFS/test.log" 2>&1; then rc=0; else rc=$?; fi
t3="$(stamp)"
tail -n 15 "$ROOTFS/test.log"
[ "$rc" = 0 ] || { CORVANE_KEEP_ROOT=1; die "bash scripts/test.sh ended with status $rc (log kept: $ROOTFS/test.log)"; }

mins() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
echo "check-fresh-machine: root $(mins $((t1 - t0))), run.sh $(mins $((t2 - t1))), test.sh $(mins $((t3 - t2)))"
echo "check-fresh-machine: passed"
