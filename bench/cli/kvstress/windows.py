#!/usr/bin/env python3
"""Each test's score of kvstress.exe under wine beside the Linux kvstress, on the same machine.

  bench/cli/kvstress/windows.py [-r ROUNDS] [-s SECONDS] [--tests LIST] [LINUX_KVSTRESS WINDOWS_KVSTRESS_EXE]

Default: build/kvstress and build-win/kvstress.exe. Each test runs alone (one chain, so that
the other core of the machine stays free for the system and for wine's own threads) for SECONDS
(default 10) on each build, ROUNDS times (default 3), the builds alternating, so that load from
elsewhere falls on both alike. A test's figure is the median of the medians of its pass scores
over the rounds (the JSON summary's `tests[].score.median`); the ratio is wine over Linux, for
scores where higher is faster. The Windows programs must not lose their kernels' optimisation
(a missing -O2, a debug run-time, exception tables in hot loops): a ratio far from 1 shows it.

The memory test takes a working set of 512 MiB on both. wine's start (and, once, the creation
of its prefix) falls before the first pass and is not in
any score. The runs write nothing outside a temporary folder: the drives (KELVARA_DRIVES), the
journal and wine's user folders (a WINEPREFIX of its own) are aimed into it.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
MEMORY_TEST_SET = "512M"  # the same working set on both, well within this machine's memory
TESTS = ["quicksort", "whetstone", "fibonacci", "prime", "cache", "peripherals", "memory", "vector"]


def parse_arguments():
    parser = argparse.ArgumentParser(description="kvstress.exe under wine beside kvstress on Linux.")
    parser.add_argument("-r", "--rounds", type=int, default=3, help="rounds of each test on each build (default 3)")
    parser.add_argument("-s", "--seconds", type=int, default=10, help="seconds of each run (default 10)")
    parser.add_argument("--tests", default=",".join(TESTS), help="comma-separated tests (default: all eight)")
    parser.add_argument("binaries", nargs="*", metavar="KVSTRESS",
                        help="the Linux kvstress and kvstress.exe (default build/kvstress build-win/kvstress.exe)")
    arguments = parser.parse_args()
    if arguments.binaries and len(arguments.binaries) != 2:
        parser.error("name both binaries or neither")
    if arguments.rounds < 1 or arguments.seconds < 2:
        parser.error("--rounds must be at least 1 and --seconds at least 2")
    return arguments


def median_score(command, env, test):
    """The median pass score of one run of test alone; exits with the run's output when it failed."""
    extra = ["--memory", MEMORY_TEST_SET] if test == "memory" else []
    completed = subprocess.run(command + ["--tests", test, "--json", "-", "--quiet"] + extra, env=env,
                               capture_output=True, text=True)
    if completed.returncode != 0:
        sys.exit(f"{' '.join(command)} --tests {test} ended with {completed.returncode}:\n"
                 f"{completed.stdout}{completed.stderr}")
    summary = json.loads(completed.stdout)
    (entry,) = [t for t in summary["tests"] if t["name"] == test]
    return entry["score"]["median"], entry["passes"]


def main():
    arguments = parse_arguments()
    linux, windows = arguments.binaries or [os.path.join(REPOSITORY, "build", "kvstress"),
                                            os.path.join(REPOSITORY, "build-win", "kvstress.exe")]
    wine = shutil.which("wine")
    for path in (linux, windows, wine):
        if not path or not os.path.exists(path):
            sys.exit(f"missing: {path or 'wine'}")
    with tempfile.TemporaryDirectory(prefix="kelvara-bench-") as folder:
        drives = os.path.join(folder, "drive")
        os.mkdir(drives)
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(folder, "state"), WINEDEBUG="-all",
                   WINEPREFIX=os.path.join(folder, "wine"))
        subprocess.run([wine, "wineboot", "-i"], env=env, capture_output=True, check=True)
        duration = ["--duration", f"{arguments.seconds}s"]
        # wine sees the machine's root as drive Z:.
        windows_drives = "Z:" + drives.replace("/", "\\")
        builds = {
            "linux": ([linux] + duration, dict(env, KELVARA_DRIVES=f"c={drives}:fixed")),
            "wine": ([wine, windows] + duration, dict(env, KELVARA_DRIVES=f"c={windows_drives}:fixed",
                                                      WINEDLLOVERRIDES="winealsa.drv=d")),
        }
        print(f"{'test':<12} {'linux':>12} {'wine':>12} {'wine/linux':>11}   passes (linux, wine)")
        for test in arguments.tests.split(","):
            scores = {name: [] for name in builds}
            passes = {name: 0 for name in builds}
            for _ in range(arguments.rounds):
                for name, (command, build_env) in builds.items():
                    score, count = median_score(command, build_env, test)
                    scores[name].append(score)
                    passes[name] += count
            linux_score = statistics.median(scores["linux"])
            wine_score = statistics.median(scores["wine"])
            print(f"{test:<12} {linux_score:>12.2f} {wine_score:>12.2f} {wine_score / linux_score:>11.3f}"
                  f"   {passes['linux']}, {passes['wine']}", flush=True)


if __name__ == "__main__":
    main()
