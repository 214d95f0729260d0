#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/with-desktop.sh ctest --test-dir build --output-on-failure --timeout 600 "$@"
