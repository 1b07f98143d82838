#!/usr/bin/env bash
# Usage: kvstress_pages.sh KVSTRESS MANPAGE COMPLETION
# Every long option that `kvstress --help` lists is described in the man page and offered by
# the bash completion, and the completion fills in the values it knows.
set -eo pipefail
kvstress=$1 manpage=$2 completion=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The completion function, called as bash calls it for the words typed so far.
source /usr/share/bash-completion/bash_completion
source "$completion"
compopt() { :; }  # the builtin works only inside a completion that bash itself started
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kvstress kvstress "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

options=$("$kvstress" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "kvstress --help lists no options"
# The tags of the man page's option list: the line after each .TP.
tags=$(sed 's/\\-/-/g' "$manpage" | awk '/^\.TP/ { getline; print }')
offered=$(complete_words kvstress --)
for option in $options; do
  grep -Eq -- "(^|[ \"])$option([ \"]|$)" <<<"$tags" || fail "$option is not described in $manpage"
  grep -qx -- "$option" <<<"$offered" || fail "$option is not offered by $completion"
done
for option in $offered; do
  grep -qx -- "$option" <<<"$options" || fail "$completion offers $option, which kvstress --help does not list"
done

# Values: the mode names, and the test after the last comma of a list.
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ')
  [ "$got" = "$want " ] || fail "completing '$*': got '$got', want '$want'"
}
expect "troubleshoot" kvstress --mode tr
expect "quicksort,fibonacci" kvstress --tests quicksort,fi
expect "cache" kvstress --tests ca
expect "cooling=" kvstress --field coo
expect "auto" kvstress --copies a
expect "avx512 avx2" kvstress --isa av
expect "prime,memory" kvstress --tests prime,me
expect "2M 2G" kvstress --memory 2

[ "$failures" -eq 0 ] && echo "kvstress pages follow its options"
exit $((failures > 0))
