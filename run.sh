#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Kelvara; arguments go to the program.
# Without a graphical display the window cannot open (kelvara says so and leaves with status 2):
# the command-line stress test runs instead, a normal test until Ctrl-C, with the same arguments.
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
