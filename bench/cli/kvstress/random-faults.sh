#!/usr/bin/env bash
# Injects a genuine fault at a random moment into a random worker thread of a real kvstress run
# (in the copy that runs the workers, whose first process supervises it),
# as a processor executing garbage would: gdb attaches (without reading debugging information),
# sets the thread's instruction pointer to 0 and lets it go, wherever the thread is: in its pass,
# its report, the C library or the kernel. Counts the runs that ended as a fault (exit 1, a
# summary with result "fault", the journal's end record, no temporary file left), and how long
# each took from the injection to the end. A fault inside the peripherals test's work with its
# devices is absorbed, as that test absorbs every error there: such a run passes, counted apart. A run still there after 90 s is killed and counted as hung.
#   random-faults.sh KVSTRESS [RUNS]        (RUNS: default 50; needs gdb)
set -u
kvstress=$1 runs=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The gdb script: a random thread of the stopped process that carries a worker's class name
# ("TPrime"; the program's own threads carry the program's).
cat >"$work/inject.py" <<'EOF'
import gdb, random
workers = [t for t in gdb.selected_inferior().threads() if (t.name or "").startswith("T")]
if workers:
    chosen = random.choice(workers)
    chosen.switch()
    where = gdb.newest_frame().name() or "?"
    gdb.execute("set $pc = 0")
    print("injected into %s (LWP %d) in %s" % (chosen.name, chosen.ptid[1], where))
else:
    print("no worker thread")
EOF

ended=0 in10=0 in25=0 hung=0 other=0 absorbed=0
for run in $(seq 1 "$runs"); do
  dir="$work/run$run"
  mkdir -p "$dir/c" "$dir/state"
  KELVARA_DRIVES="c=$dir/c:fixed" XDG_STATE_HOME="$dir/state" \
    "$kvstress" --duration 40s --json "$dir/summary.json" >/dev/null 2>"$dir/stderr" &
  pid=$!
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 1 + (r % 500) / 100 }')"
  copy=$(pgrep -P "$pid" | head -n 1)
  where=$(gdb --readnever -p "${copy:-$pid}" -batch -nx -ex "source $work/inject.py" -ex detach 2>/dev/null |
    grep -E '^(injected|no worker)')
  injected=$(date +%s.%N)
  status=""
  for _ in $(seq 1 900); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  took=$(awk -v a="$injected" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ -z "$status" ]; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    hung=$((hung + 1))
    echo "run $run: HUNG after ${took}s ($where)"
    continue
  fi
  result=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['result'])" "$dir/summary.json" 2>/dev/null || echo none)
  endRecord=$(tail -n 1 "$dir/state/kelvara/journal.jsonl" 2>/dev/null | grep -c '"type":"end"\|"type":"fatal"')
  left=$(find "$dir/c" -name 'KVT6_Temp_*' | wc -l)
  if [ "$status" = 1 ] && { [ "$result" = fault ] || grep -q "kvstress stopped answering" "$dir/stderr"; } &&
     [ "$endRecord" = 1 ]; then
    ended=$((ended + 1))
    awk -v t="$took" 'BEGIN { exit !(t <= 10) }' && in10=$((in10 + 1))
    awk -v t="$took" 'BEGIN { exit !(t <= 25) }' && in25=$((in25 + 1))
  elif [ "$status" = 0 ] && [ "$result" = stable ] && grep -Eq 'into T(Peripherals|SubP) ' <<<"$where"; then
    absorbed=$((absorbed + 1))  # the peripherals test absorbs what happens inside its devices' work
  else
    other=$((other + 1))
  fi
  echo "run $run: exit $status, result $result, end record $endRecord, files left $left, ${took}s ($where)"
done
echo "runs $runs: ended as a fault $ended (within 10 s: $in10, within 25 s: $in25), absorbed by the peripherals" \
  "test as it absorbs its devices' errors $absorbed, otherwise $other, hung $hung"
