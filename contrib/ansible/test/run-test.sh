#!/bin/sh
# The role against localhost (connection local): a short run that passes, with its files fetched
# and the fleet report written; then a run with a real fault (the test program with an access
# violation armed in the prime test), which marks the host failed.
# Usage: run-test.sh KVSTRESS FAULTING_KVSTRESS KVREPORT
set -eu
kvstress=$(realpath "$1") faulting=$(realpath "$2") kvreport=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/c"
: >"$dir/kmsg"
# Ansible's own files stay in the temporary folder too.
export ANSIBLE_HOME="$dir/ansible" ANSIBLE_LOCAL_TEMP="$dir/ansible/tmp" ANSIBLE_REMOTE_TEMP="$dir/ansible/tmp" \
  ANSIBLE_ASYNC_DIR="$dir/ansible/async" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
cat >"$dir/vars.json" <<JSON
{"kvstress_become": false, "kvstress_duration_seconds": 2, "kvstress_tests": "quicksort,prime",
 "kvstress_poll_seconds": 1, "kvstress_remote_dir": "$dir/remote", "kvstress_results_dir": "$dir/results",
 "kvreport_program": "$kvreport",
 "kvstress_environment": {"KELVARA_DRIVES": "c=$dir/c:fixed", "XDG_STATE_HOME": "$dir/state",
                          "KELVARA_KMSG": "$dir/kmsg"}}
JSON
playbook() {
  ansible-playbook -i "$here/inventory.ini" "$here/../burn-in.yml" -e "@$dir/vars.json" "$@" >"$dir/out" 2>&1
}
fail() {
  echo "$1" >&2
  cat "$dir/out" >&2
  exit 1
}

playbook -e "kvstress_program=$kvstress" || fail "the passing run failed the play"
grep -q '"result": "stable"' "$dir/results/localhost/summary.json" || fail "no stable summary fetched"
grep -q '"testRunEnd":{"status":"COMPLETE","result":"PASS"}' "$dir/results/localhost/ocp.jsonl" ||
  fail "no passing OCP output fetched"
grep -q 'kvreport: 1 machines, 0 suspect' "$dir/out" || fail "no fleet report in the play's output"
grep -q '</td><td>stable</td>' "$dir/results/fleet.html" || fail "no fleet page"

status=0
playbook -e "kvstress_program=$faulting" || status=$?
[ "$status" -eq 2 ] || fail "the faulting run left ansible-playbook with $status, not 2 (a host failed)"
grep -q 'kvstress found a fault: FAILED: TPrime' "$dir/out" || fail "the host was not failed for its fault"
grep -q 'failed=1' "$dir/out" || fail "the recap shows no failed host"
grep -q '"result": "fault"' "$dir/results/localhost/summary.json" || fail "the fault's summary was not fetched"
grep -q "^$dir/results/localhost/summary.json,[^,]*,fault,1," "$dir/results/fleet.csv" ||
  fail "the report does not show the fault"
echo "ansible: the passing run and the failed host as expected"
