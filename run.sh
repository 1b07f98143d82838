#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Kelvara; arguments go to the program.
# Without a graphical display the window cannot open: the command-line stress test runs instead,
# a normal test until Ctrl-C, with the same arguments, and one line says so.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display, so running kvstress instead (normal test until Ctrl-C; kvstress --help for more)" >&2
  exec ./build/kvstress "$@"
fi
status=0
./build/kelvara "$@" || status=$?
# A display that is named but cannot be reached: kelvara has said so on its one line (status 2).
if [ "$status" -eq 2 ]; then
  exec ./build/kvstress "$@"
fi
exit "$status"
