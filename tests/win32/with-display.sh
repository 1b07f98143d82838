#!/usr/bin/env bash
# with-display.sh COMMAND...: runs the command with DISPLAY set to a virtual X server of its own,
# as wine needs an X display to create windows. The server picks a free display number itself
# (-displayfd), so that tests running side by side never race for one; it ends with the command.
# The command's output goes through a file: wine's own processes that outlive the command (the
# wine server, the desktop's process) inherit that file, not the caller's pipe, which ctest would
# otherwise wait on until they end.
set -euo pipefail
folder=$(mktemp -d)
mkfifo "$folder/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>"$folder/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
if ! read -r number <"$folder/display"; then
  echo "with-display.sh: Xvfb did not start:" >&2
  cat "$folder/log" >&2
  exit 1
fi
status=0
DISPLAY=":$number" "$@" >"$folder/output" 2>&1 </dev/null || status=$?
cat "$folder/output"
exit "$status"
