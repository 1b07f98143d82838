#!/usr/bin/env python3
"""Every pass at the speed of its own work: the figures of the README's speed table.

  bench/speed.py [--build DIR] [--rounds N] [--seconds S] [--readme FILE]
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

The table goes into the README between its speed-table markers, with the machine (CPU model,
logical CPUs, load average) and the date. --quick runs one round of step 1 and nothing else,
writes nothing, and fails only when a benchmark is broken (it does not run, or gives no
figure); no ratio ever fails it. Without --quick the same holds: the figures are reported,
never judged.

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
BEGIN = "<!-- speed table: written by bench/speed.py -->"
END = "<!-- end of speed table -->"


def parse_arguments():
    parser = argparse.ArgumentParser(description="The workers' speed beside their reference kernels.")
    parser.add_argument("--build", default="build", help="build folder (default build)")
    parser.add_argument("--rounds", type=int, default=15, help="rounds of each comparison (default 15)")
    parser.add_argument("--seconds", type=int, default=10, help="seconds of each kvstress run (default 10)")
    parser.add_argument("--readme", default=os.path.join(os.path.dirname(__file__), "..", "README.md"),
                        help="the README whose table is written (default the repository's)")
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


def table(figures, copies, rounds, seconds, this_machine):
    today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    lines = [BEGIN, "",
             f"Measured {today} on {this_machine}; {rounds} rounds, the medians and the range of the ratio:", "",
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
    lines += ["", END]
    return "\n".join(lines)


def write_readme(path, text):
    with open(path) as file:
        readme = file.read()
    start, end = readme.find(BEGIN), readme.find(END)
    if start < 0 or end < start:
        broken(f"{path} has no speed-table markers")
    with open(path, "w") as file:
        file.write(readme[:start] + text + readme[end + len(END):])


def main():
    arguments = parse_arguments()
    this_machine = machine()
    if arguments.quick:
        figures = comparisons(arguments.build, 1)
        print(table(figures, [], 1, 0, this_machine))
        return
    figures = comparisons(arguments.build, arguments.rounds)
    with tempfile.TemporaryDirectory(prefix="kelvara-speed-") as folder:
        copies = [(n, *kvstress_run(arguments.build, n, arguments.seconds, folder)) for n in (1, 2, 4)]
    text = table(figures, copies, arguments.rounds, arguments.seconds, this_machine)
    print(text)
    write_readme(arguments.readme, text)


if __name__ == "__main__":
    main()
