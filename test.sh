#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs the whole suite offscreen.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --timeout 900 -j2
