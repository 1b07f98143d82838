#!/bin/sh
# The OCP output of real runs, every line validated against the vendored schema with
# python3-jsonschema: a passing run on a machine with memory modules (a fake EDAC tree), a run
# with a real access violation (the faulting kvstress), and a per-core run; and each run's
# result in its end.
# Usage: ocp-output.sh KVSTRESS FAULTING_KVSTRESS SCHEMA_FOLDER VALIDATOR PYTHON
set -eu
kvstress=$1 faulting=$2 schema=$3 validator=$4 python=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/c" "$dir/state"
: >"$dir/kmsg"
for dimm in 0 1; do
  folder="$dir/sysfs/devices/system/edac/mc/mc0/dimm$dimm"
  mkdir -p "$folder"
  echo "DIMM_A$((dimm + 1))" >"$folder/dimm_label"
  echo "$((dimm * 2))" >"$folder/dimm_ce_count"
  echo 0 >"$folder/dimm_ue_count"
done
echo 2 >"$dir/sysfs/devices/system/edac/mc/mc0/ce_count"
echo 0 >"$dir/sysfs/devices/system/edac/mc/mc0/ue_count"
export KELVARA_DRIVES="c=$dir/c:fixed" XDG_STATE_HOME="$dir/state" KELVARA_KMSG="$dir/kmsg"

KELVARA_SYSFS="$dir/sysfs" "$kvstress" --quiet --duration 1s --tests quicksort,prime --ocp "$dir/pass.jsonl"
status=0
"$faulting" --quiet --duration 1m --ocp "$dir/fault.jsonl" || status=$?
[ "$status" -eq 1 ] || { echo "the faulting kvstress left with $status, not 1" >&2; exit 1; }
"$kvstress" --quiet --per-core --cpus 0 --tests prime --step-time 1s --ocp "$dir/per-core.jsonl"

"$python" "$validator" "$schema" "$dir/pass.jsonl" "$dir/fault.jsonl" "$dir/per-core.jsonl"

# What the lines say: the results, the modules by their labels, the fault's diagnosis, the CPU's step.
expect() {
  grep -q -- "$2" "$dir/$1" || { echo "$1 lacks $2:" >&2; cat "$dir/$1" >&2; exit 1; }
}
expect pass.jsonl '"testRunEnd":{"status":"COMPLETE","result":"PASS"}'
expect pass.jsonl '"hardwareInfoId":"memory:mc0/dimm1","name":"DIMM_A2","location":"mc0/dimm1","partType":"DIMM"'
expect pass.jsonl '"diagnosis":{"verdict":"memory-errors","type":"FAIL","message":"memory errors counted, or a counter unreadable","hardwareInfoId":"memory:mc0/dimm1"}'
expect pass.jsonl '"measurement":{"name":"prime score median","value":'
expect fault.jsonl '"testRunEnd":{"status":"COMPLETE","result":"FAIL"}'
expect fault.jsonl '"diagnosis":{"verdict":"prime-fault","type":"FAIL","message":"TPrime: '
expect per-core.jsonl '"testStepStart":{"name":"CPU 0"}'
expect per-core.jsonl '"hardwareInfoId":"cpu0"'
echo "OCP output: 3 runs valid"
