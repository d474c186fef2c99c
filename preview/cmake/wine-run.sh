#!/usr/bin/env bash
# Runs a Windows test program under wine for CTest. The output goes through a file: wine's helper
# processes (the desktop process, the server) outlive the program and would otherwise keep CTest's
# pipe open.
set -u
out="$(mktemp)"
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
