#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Kelvara.
# Usage: ./run.sh [ARGUMENTS...]
# The arguments go to the program that it starts: build/kelvara, the window (a certificate's path,
# --help, --version; kelvara --help), or build/kvstress when kelvara leaves with status 2.
# Status 2 is kelvara's answer when there is no graphical display (the window cannot open) and
# to an option it does not know, such as kvstress's --duration: the command-line stress test then
# runs instead, with the same arguments (a normal test until Ctrl-C without any; kvstress --help).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
status=0
./build/kelvara "$@" || status=$?
if [ "$status" -eq 2 ]; then
  echo "run.sh: no display, so running kvstress instead (normal test until Ctrl-C; kvstress --help for more)" >&2
  exec ./build/kvstress "$@"
fi
exit "$status"
