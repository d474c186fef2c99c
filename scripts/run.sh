#!/usr/bin/env bash
# Installs what building and running need (only what is missing), builds and starts Corvane.
set -Eeuo pipefail
trap 'rc=$?; echo "run: failed (status $rc) at line $LINENO: $BASH_COMMAND" >&2; exit $rc' ERR
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The tests' packages come with scripts/test.sh; without GoogleTest the build leaves the tests out.
if ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; then
  export CORVANE_BUILD_TESTS=OFF
fi
bash scripts/build.sh --target corvane
# The web pages' engine refuses to run as root inside its own sandbox.
if [ "$(id -u)" = 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "${CORVANE_BUILD_DIR:-build}/bin/corvane" "$@"
