#!/usr/bin/env bash
# Installs what is missing, builds and starts Corvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --target corvane
# The web pages' engine refuses to run as root inside its own sandbox.
if [ "$(id -u)" = 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "${CORVANE_BUILD_DIR:-build}/bin/corvane" "$@"
