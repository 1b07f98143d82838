#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Kelvara.
# Usage: ./run.sh [ARGUMENTS...]
# The arguments go to the program that it starts: build/kelvara, the window (a certificate's path,
# --help, --version). Without a graphical display the window cannot open: build/kvstress, the
# command-line stress test, runs instead with the same arguments (a normal test until Ctrl-C
# without any; kvstress --help), and one line says so. It runs too when kelvara leaves with
# status 2: a display that is named but cannot be reached, or an option that only kvstress knows
# (such as --duration), each said by kelvara on its one line.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display, so running kvstress instead (normal test until Ctrl-C; kvstress --help for more)" >&2
  exec ./build/kvstress "$@"
fi
status=0
./build/kelvara "$@" || status=$?
# A display that cannot be reached, or kvstress's options: kelvara has said which on its one line.
if [ "$status" -eq 2 ]; then
  exec ./build/kvstress "$@"
fi
exit "$status"
