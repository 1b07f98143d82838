#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Kelvara; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
exec ./build/kelvara "$@"
