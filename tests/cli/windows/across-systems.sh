#!/usr/bin/env bash
# Certificates and digests are the same bytes on Linux and on Windows (under wine):
#   across-systems.sh windows-certificate WINE KVSTRESS.EXE KVCERT.EXE LINUX_BUILD
#     a certificate written by kvstress.exe verifies with the Linux kvcert;
#   across-systems.sh linux-certificate ...
#     one written by the Linux kvstress verifies with kvcert.exe;
#   across-systems.sh digests ...
#     kvcert.exe digest gives the Linux kvcert's four texts for the same bytes (an empty file,
#     text, every byte value, a large file; from a file and from standard input).
# Every program's drives, journal and cache are in a temporary folder.
set -euo pipefail
what=$1
wine=$2
kvstress_exe=$3
kvcert_exe=$4
linux=$5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/c" "$tmp/local" "$tmp/roaming" "$tmp/home" "$tmp/state" "$tmp/cache"

windows() { printf 'Z:%s' "${1//\//\\}"; }
fail() {
  echo "across-systems $what: $*" >&2
  exit 1
}
on_windows() {
  KELVARA_DRIVES="c=$(windows "$tmp/c"):fixed" LOCALAPPDATA=$(windows "$tmp/local") \
    APPDATA=$(windows "$tmp/roaming") USERPROFILE=$(windows "$tmp/home") "$wine" "$@"
}
on_linux() {
  KELVARA_DRIVES="c=$tmp/c:fixed" HOME="$tmp/home" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache" \
    KELVARA_SYSFS="$tmp/sysfs" KELVARA_KMSG="$tmp/kmsg" "$@"
}
# kvcert verify on its standard error says "genuine" and exits 0.
expect_genuine() {
  local status=0
  "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status -eq 0 ]] || fail "verify ended with status $status: $(cat "$tmp/err")"
  grep -q ": genuine: all four digests match" "$tmp/err" || fail "not genuine: $(cat "$tmp/err")"
  grep -q "Ann" "$tmp/out" || fail "the name is not in the certificate's text: $(cat "$tmp/out")"
}

case $what in
  windows-certificate)
    on_windows "$kvstress_exe" --quiet --duration 5s --certificate "$(windows "$tmp/win.kvc")" --field name=Ann \
      || fail "kvstress.exe ended with status $?"
    expect_genuine "$linux/kvcert" verify "$tmp/win.kvc"
    ;;
  linux-certificate)
    on_linux "$linux/kvstress" --quiet --duration 5s --certificate "$tmp/linux.kvc" --field name=Ann \
      || fail "kvstress ended with status $?"
    expect_genuine on_windows "$kvcert_exe" verify "$(windows "$tmp/linux.kvc")"
    ;;
  digests)
    : >"$tmp/empty"
    printf 'The quick brown fox jumps over the lazy dog' >"$tmp/text"
    for ((byte = 0; byte < 256; ++byte)); do printf "\\x$(printf %02x "$byte")"; done >"$tmp/every-byte"
    head -c 1000003 /dev/urandom >"$tmp/large"
    for file in empty text every-byte large; do
      expected=$("$linux/kvcert" digest "$tmp/$file") || fail "the Linux kvcert failed on $file"
      [[ $(echo "$expected" | wc -l) -eq 4 ]] || fail "not four texts for $file: $expected"
      # The texts are compared, not the line ends, which are the C run-time's on Windows.
      from_file=$(on_windows "$kvcert_exe" digest "$(windows "$tmp/$file")" | tr -d '\r') ||
        fail "kvcert.exe failed on $file"
      from_input=$(on_windows "$kvcert_exe" digest - <"$tmp/$file" | tr -d '\r') ||
        fail "kvcert.exe failed on $file as input"
      [[ $from_file == "$expected" ]] || fail "$file: kvcert.exe gave
$from_file
the Linux kvcert
$expected"
      [[ $from_input == "$expected" ]] || fail "$file on standard input: kvcert.exe gave
$from_input
the Linux kvcert
$expected"
    done
    ;;
  *) fail "unknown check" ;;
esac
echo "$what: the same on both systems"
