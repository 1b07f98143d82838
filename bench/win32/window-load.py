#!/usr/bin/env python3
"""What the Win32 main window costs during a normal run under wine.

  bench/win32/window-load.py [-s SECONDS] [BUILD_WIN]

Default: a 30 s sample in build-win. bench_win32_window_load.exe starts kelvara.exe on a virtual
X display (Xvfb) of this script's own, presses Start and, once every score field shows a pass,
says "sampling"; after the sample it gives the processor time of the window's thread. This script
reads kelvara.exe's whole processor time from /proc at those two lines (every thread it ran, the
ended workers' passes included), so that the window's share of the work is its thread's time
over that of the process's other threads: window_pct_of_work, as bench_window_load gives it for
the Qt window. Wine runs in a prefix of its own in a temporary folder.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TICKS = os.sysconf("SC_CLK_TCK")


def kelvara_pids():
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
        except OSError:
            continue
        if arguments and arguments[0].lower().endswith(b"kelvara.exe"):
            pids.append(int(entry))
    return pids


def process_seconds(pid):
    """User and system time of the whole process, ended threads included."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        return server, ":" + display.readline().strip()


def main():
    parser = argparse.ArgumentParser(description="The Win32 window's cost during a normal run under wine.")
    parser.add_argument("-s", "--seconds", type=int, default=30, help="the sample's seconds (default 30)")
    parser.add_argument("build", nargs="?", default=os.path.join(REPOSITORY, "build-win"))
    arguments = parser.parse_args()
    bench = os.path.join(arguments.build, "bench", "win32", "bench_win32_window_load.exe")
    program = os.path.join(arguments.build, "kelvara.exe")
    server, display = start_display()
    try:
        with tempfile.TemporaryDirectory() as folder:
            environment = dict(os.environ, DISPLAY=display, WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all")
            driver = subprocess.Popen(["wine", bench, program, str(arguments.seconds)], env=environment,
                                      stdout=subprocess.PIPE, text=True)
            pids, start, result = [], 0.0, None
            for line in driver.stdout:
                if line.strip() == "sampling":
                    pids = kelvara_pids()
                    if len(pids) != 1:
                        sys.exit(f"window-load.py: not one kelvara.exe running but {len(pids)}")
                    start = process_seconds(pids[0])
                elif line.startswith("{"):
                    result = json.loads(line)
                    result["process_cpu_s"] = round(process_seconds(pids[0]) - start, 3)
            if driver.wait() != 0 or result is None:
                sys.exit("window-load.py: the driver failed")
            subprocess.run(["wineserver", "-k"], env=environment, check=False)
    finally:
        server.terminate()
        server.wait()
    work = result["process_cpu_s"] - result["window_cpu_s"]
    result["work_cpu_s"] = round(work, 3)
    result["window_pct_of_work"] = round(100 * result["window_cpu_s"] / work, 2) if work > 0 else None
    print(json.dumps(result))


if __name__ == "__main__":
    main()
