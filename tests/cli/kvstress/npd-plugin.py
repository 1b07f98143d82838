#!/usr/bin/env python3
"""Runs the command of the node-problem-detector plugin configuration as the detector would
(its path and arguments, the duration cut to 1 s) and checks its answers: 0 OK with "PASSED",
1 NonOK with the failed test, 2 Unknown for a run that cannot be made, each message within the
plugin's output limit.

Usage: npd-plugin.py CONFIG FLEET_FOLDER KVSTRESS FAULTING_KVSTRESS"""

import json
import os
import subprocess
import sys
import tempfile

INSTALLED = "/usr/share/kelvara/fleet/"


def main():
    config_path, fleet, kvstress, faulting = sys.argv[1:5]
    config = json.load(open(config_path))
    assert config["plugin"] == "custom", config["plugin"]
    limit = config["pluginConfig"]["max_output_length"]
    assert limit <= 80, limit
    rule = config["rules"][0]
    assert rule["condition"] == config["conditions"][0]["type"]
    assert rule["path"].startswith(INSTALLED), rule["path"]
    command = [os.path.join(fleet, rule["path"][len(INSTALLED):])]
    arguments = list(rule["args"])
    arguments[arguments.index("--duration") + 1] = "1s"
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "c"))
        open(os.path.join(folder, "kmsg"), "w").close()
        environment = dict(os.environ, KELVARA_DRIVES=f"c={folder}/c:fixed",
                           XDG_STATE_HOME=os.path.join(folder, "state"),
                           KELVARA_KMSG=os.path.join(folder, "kmsg"))
        cases = [(kvstress, arguments, 0, "PASSED: no fault in 1 s"),
                 (faulting, arguments, 1, "FAILED: TPrime: "),
                 (kvstress, arguments + ["--copies", "0"], 2, "kvstress: --copies"),
                 (os.path.join(folder, "no-such-kvstress"), arguments, 2, "")]
        for program, args, status, message in cases:
            run = subprocess.run(command + args, env=dict(environment, KVSTRESS=program),
                                 capture_output=True, text=True, timeout=600)
            line = run.stdout.rstrip("\n")
            ok = run.returncode == status and line.startswith(message) and len(line) <= limit \
                and "\n" not in line
            print(f"{'ok' if ok else 'FAILED'}: {program} {' '.join(args)}: status {run.returncode}, {line!r}")
            failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
