#!/usr/bin/env python3
"""Every pass at the speed of its own work: the figures of the README's speed and sweep tables.

  bench/speed.py [--build DIR] [--rounds N] [--seconds S] [--readme FILE] [--only workers|sweep]
  bench/speed.py --quick [--build DIR]

1. build/bench/core/workers/bench_speed: each worker's timed part beside a reference kernel of
   exactly its work, in turns in one run (see that program); the ratio is the pass's
   processor time over the reference's for the same work.
2. kvstress --tests prime --copies N for N = 1, 2 and 4: the passes per second of all copies,
   and per second of kvstress's processor time (what the copies cost each other: the same for
   every N when they do not wait for one another, whatever share of the processors a busy
   machine gives the program). Linux shares the processors out per session (autogroup), so a
   program in a busy user's session gets the same share however many threads it runs: each run
   starts a session of its own, whose autogroup asks for the largest share (nice -19) where the
   bench may set it (as root), so that the copies can take the processors they need.
3. build/bench/core/sweep/bench_sweep_speed: each sweep kernel's tested path beside a bare loop
   of the same instructions on the same block, in turns in one run (see that program), the
   kernel's whole pass beside them, and a full round of every kernel on one CPU.

Steps 1 and 2 make the speed table, step 3 the sweep table; each goes into the README between
its markers, with the machine (CPU model, logical CPUs, load average at the start, for the sweep
also at the end) and the date. --only runs and writes one of them. --quick runs one short round
of steps 1 and 3 and nothing else, writes nothing, and fails only when a benchmark is broken (it
does not run, or gives no figure); no ratio ever fails it. Without --quick the same holds: the
figures are reported, never judged.

The disk work of kvstress goes into a temporary folder (KELVARA_DRIVES), and its journal into a
temporary XDG_STATE_HOME.
"""
import argparse
import datetime
import json
import math
import os
import re
import resource
import subprocess
import sys
import tempfile

TESTS = ["quick sort", "Whetstone", "Fibonacci", "prime", "cache", "memory", "vector"]
SPEED_MARKERS = ("<!-- speed table: written by bench/speed.py -->", "<!-- end of speed table -->")
SWEEP_MARKERS = ("<!-- sweep table: written by bench/speed.py -->", "<!-- end of sweep table -->")


def parse_arguments():
    parser = argparse.ArgumentParser(description="The workers' speed beside their reference kernels.")
    parser.add_argument("--build", default="build", help="build folder (default build)")
    parser.add_argument("--rounds", type=int, default=15, help="rounds of each comparison (default 15)")
    parser.add_argument("--seconds", type=int, default=10, help="seconds of each kvstress run (default 10)")
    parser.add_argument("--readme", default=os.path.join(os.path.dirname(__file__), "..", "README.md"),
                        help="the README whose table is written (default the repository's)")
    parser.add_argument("--only", choices=["workers", "sweep"],
                        help="measure and write one table only: the workers' speed table or the sweep's")
    parser.add_argument("--quick", action="store_true",
                        help="one round of the comparisons only, for CI: fails only on a broken benchmark")
    return parser.parse_args()


def broken(message):
    print(f"speed.py: {message}", file=sys.stderr)
    sys.exit(1)


def comparisons(build, rounds):
    program = os.path.join(build, "bench", "core", "workers", "bench_speed")
    if not os.access(program, os.X_OK):
        broken(f"{program}: not built")
    result = subprocess.run([program, "--rounds", str(rounds)], stdout=subprocess.PIPE, text=True)
    figures = {}
    for line in result.stdout.splitlines():
        try:
            figure = json.loads(line)
        except json.JSONDecodeError:
            broken(f"bench_speed printed a line that is no figure: {line!r}")
        figures[figure["test"]] = figure
    if result.returncode != 0:
        broken(f"bench_speed ended with status {result.returncode}")
    for test in TESTS:
        figure = figures.get(test)
        if figure is None or not all(math.isfinite(figure[k]) and figure[k] > 0 for k in ("pass_ms", "reference_ms", "ratio")):
            broken(f"bench_speed gave no figure for {test}")
    return figures


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


AUTOGROUP = "/proc/self/autogroup"
AUTOGROUP_NICE = -19


def own_session():
    """In the child before kvstress starts: a session of its own, its autogroup at the largest share."""
    os.setsid()
    try:
        with open(AUTOGROUP, "w") as autogroup:
            autogroup.write(str(AUTOGROUP_NICE))
    except OSError:
        pass  # not allowed: the session keeps the share of any other


def autogroup_share_settable():
    return os.path.exists(AUTOGROUP) and os.geteuid() == 0


def kvstress_run(build, copies, seconds, folder):
    """Passes of a prime-only run of kvstress with copies chains, and its processor seconds."""
    kvstress = os.path.join(build, "kvstress")
    drives = os.path.join(folder, "c")
    os.makedirs(drives, exist_ok=True)
    env = dict(os.environ, KELVARA_DRIVES=f"c={drives}:fixed", XDG_STATE_HOME=folder)
    summary = os.path.join(folder, f"run-{copies}.json")
    before = children_cpu_seconds()
    subprocess.run([kvstress, "--tests", "prime", "--copies", str(copies), "--duration", f"{seconds}s",
                    "--json", summary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                   preexec_fn=own_session)
    cpu = children_cpu_seconds() - before
    try:
        with open(summary) as file:
            tests = json.load(file)["tests"]
        passes = next(t["passes"] for t in tests if t["name"].lower().startswith("prime"))
    except (OSError, ValueError, KeyError, StopIteration):
        broken(f"kvstress --copies {copies} left no summary with the prime test's passes")
    if passes <= 0:
        broken(f"kvstress --copies {copies} made no pass")
    return passes, cpu


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            found = re.search(r"^model name\s*:\s*(.+)$", cpuinfo.read(), re.MULTILINE)
            if found:
                model = " ".join(found.group(1).split())
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"{model}, {os.cpu_count()} logical CPUs, load average {load:.1f} at the start"


def sweep_comparisons(build, rounds, milliseconds):
    """The lines of bench_sweep_speed: per kernel, and the round per CPU."""
    program = os.path.join(build, "bench", "core", "sweep", "bench_sweep_speed")
    if not os.access(program, os.X_OK):
        broken(f"{program}: not built")
    result = subprocess.run([program, "--rounds", str(rounds), "--milliseconds", str(milliseconds)],
                            stdout=subprocess.PIPE, text=True)
    kernels, round_figure = [], None
    for line in result.stdout.splitlines():
        try:
            figure = json.loads(line)
        except json.JSONDecodeError:
            broken(f"bench_sweep_speed printed a line that is no figure: {line!r}")
        if "kernel" in figure:
            keys = ("tested_ms", "bare_ms", "ratio", "ratio_low", "ratio_high", "pass_ms", "pass_low", "pass_high")
            kernels.append(figure)
        else:
            keys = ("round_ms", "round_low", "round_high", "kernels")
            round_figure = figure
        if not all(math.isfinite(figure.get(k, math.nan)) and figure[k] > 0 for k in keys):
            broken(f"bench_sweep_speed gave no figure for {figure.get('kernel', 'the round')}")
    if result.returncode != 0:
        broken(f"bench_sweep_speed ended with status {result.returncode}")
    if not kernels or round_figure is None:
        broken("bench_sweep_speed gave no kernel or no round")
    return kernels, round_figure


def today():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")


def sweep_table(kernels, round_figure, rounds, this_machine):
    begin, end = SWEEP_MARKERS
    lines = [begin, "",
             f"Measured {today()} on {this_machine}, {os.getloadavg()[0]:.1f} at the end; {rounds} rounds, "
             "the medians and ranges; processor time per pass:", "",
             "| kernel | tested path | bare loop | ratio | range | whole pass | its range | tested path's share |",
             "|---|---|---|---|---|---|---|---|"]
    for f in kernels:
        lines.append(f"| `{f['kernel']}` | {f['tested_ms']:.4f} ms | {f['bare_ms']:.4f} ms | **{f['ratio']:.3f}** | "
                     f"{f['ratio_low']:.3f} to {f['ratio_high']:.3f} | {f['pass_ms']:.3f} ms | "
                     f"{f['pass_low']:.3f} to {f['pass_high']:.3f} | {100 * f['tested_ms'] / f['pass_ms']:.0f} % |")
    r = round_figure
    lines += ["", f"A round of all {r['kernels']} kernels on one CPU through the sweep's runner (a pinned thread per "
              f"pass), wall time: **{r['round_ms']:.1f} ms** (median; {r['round_low']:.1f} to {r['round_high']:.1f} ms).",
              "", end]
    return "\n".join(lines)


def table(figures, copies, rounds, seconds, this_machine):
    begin, end = SPEED_MARKERS
    lines = [begin, "",
             f"Measured {today()} on {this_machine}; {rounds} rounds, the medians and the range of the ratio:", "",
             "| pass | timed part (processor time) | reference kernel of the same work | ratio | range | wall-time ratio |",
             "|---|---|---|---|---|---|"]
    for test in TESTS:
        f = figures[test]
        lines.append(f"| {test} | {f['pass_ms']:.2f} ms | {f['reference_ms']:.2f} ms | **{f['ratio']:.3f}** | "
                     f"{f['ratio_low']:.3f} to {f['ratio_high']:.3f} | {f['wall_ratio']:.3f} |")
    if copies:
        session = (f"each in a session of its own at autogroup nice {AUTOGROUP_NICE}" if autogroup_share_settable()
                   else "each in a session of its own at the autogroup's default share")
        lines += ["", f"`kvstress --tests prime --copies N`, {seconds} s each, {session}: passes of all copies together", "",
                  "| copies | passes per second | per copy | processor time used | passes per second of processor time |",
                  "|---|---|---|---|---|"]
        for n, passes, cpu in copies:
            lines.append(f"| {n} | {passes / seconds:.1f} | {passes / seconds / n:.1f} | {cpu:.2f} s | {passes / cpu:.1f} |")
    lines += ["", end]
    return "\n".join(lines)


def write_readme(path, text, markers):
    begin, end = markers
    with open(path) as file:
        readme = file.read()
    start, stop = readme.find(begin), readme.find(end)
    if start < 0 or stop < start:
        broken(f"{path} has no markers {begin}")
    with open(path, "w") as file:
        file.write(readme[:start] + text + readme[stop + len(end):])


def main():
    arguments = parse_arguments()
    workers = arguments.only in (None, "workers")
    sweep = arguments.only in (None, "sweep")
    if arguments.quick:
        if workers:
            print(table(comparisons(arguments.build, 1), [], 1, 0, machine()))
        if sweep:
            print(sweep_table(*sweep_comparisons(arguments.build, 1, 0.5), 1, machine()))
        return
    if workers:
        this_machine = machine()
        figures = comparisons(arguments.build, arguments.rounds)
        with tempfile.TemporaryDirectory(prefix="kelvara-speed-") as folder:
            copies = [(n, *kvstress_run(arguments.build, n, arguments.seconds, folder)) for n in (1, 2, 4)]
        text = table(figures, copies, arguments.rounds, arguments.seconds, this_machine)
        print(text)
        write_readme(arguments.readme, text, SPEED_MARKERS)
    if sweep:
        this_machine = machine()
        text = sweep_table(*sweep_comparisons(arguments.build, arguments.rounds, 5), arguments.rounds, this_machine)
        print(text)
        write_readme(arguments.readme, text, SWEEP_MARKERS)


if __name__ == "__main__":
    main()
