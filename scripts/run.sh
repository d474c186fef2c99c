#!/usr/bin/env bash
# Installs what is missing, builds and starts Corvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --target corvane
exec "${CORVANE_BUILD_DIR:-build}/bin/corvane" "$@"
