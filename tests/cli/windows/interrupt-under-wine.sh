#!/usr/bin/env bash
# Ctrl-C through wine: kvstress.exe, started by wine with its drive c, journal and cache in a
# temporary folder, gets SIGINT (which wine hands to the program as a console Ctrl-C) once its
# tests have run a few seconds. A console's Ctrl-C reaches every process of the console: both
# kvstress.exe and the copy that runs its test (found by the run's own folder in their command
# lines) get it, as they would on Windows. The run must end interrupted with status 0, its summary saying
# so, and no temporary file of a worker left on the drive.
#   interrupt-under-wine.sh WINE KVSTRESS.EXE
set -euo pipefail
wine=$1
kvstress=$2

tmp=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/c" "$tmp/local" "$tmp/roaming" "$tmp/home"

# The Windows form of a folder of this machine: wine shows / as drive Z.
windows() { printf 'Z:%s' "${1//\//\\}"; }

fail() {
  echo "interrupt-under-wine: $*" >&2
  echo "--- standard error of kvstress.exe:" >&2
  cat "$tmp/err" >&2
  exit 1
}

KELVARA_DRIVES="c=$(windows "$tmp/c"):fixed" LOCALAPPDATA=$(windows "$tmp/local") \
  APPDATA=$(windows "$tmp/roaming") USERPROFILE=$(windows "$tmp/home") \
  "$wine" "$kvstress" --duration 60s --json "$(windows "$tmp/summary.json")" 2>"$tmp/err" &
pid=$!

for ((waited = 0; waited < 600; ++waited)); do
  grep -q "Testing started at" "$tmp/err" && break
  kill -0 "$pid" 2>/dev/null || fail "ended before the run started"
  sleep 0.1
done
grep -q "Testing started at" "$tmp/err" || fail "the run did not start within a minute"
sleep 3  # the first passes of the six tests
pkill -INT -f "${tmp##*/}"
status=0
wait "$pid" || status=$?
pid=

[[ $status -eq 0 ]] || fail "exit status $status, not 0"
grep -q "^INTERRUPTED after " "$tmp/err" || fail "no INTERRUPTED verdict"
grep -Eq '"result": "interrupted"' "$tmp/summary.json" || fail "the summary does not say interrupted: $(cat "$tmp/summary.json")"
left=$(find "$tmp" -name 'KVT6_Temp_*')
[[ -z $left ]] || fail "temporary files left: $left"
echo "interrupted with status 0, the files swept"
