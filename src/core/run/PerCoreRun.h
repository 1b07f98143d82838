#pragma once
// The steps of a per-core run through the run controller, for the command line and the window
// alike: each step is a normal run of one test, one chain, driven by a controller of its own on
// a thread pinned to the step's CPU, so that the test's workers (started from that thread)
// inherit the pinning. Links no Qt.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "core/run/PerCore.h"
#include "core/run/Run.h"
#include "core/platform/Devices.h"

namespace percore {

// Runs test alone, one chain, through a run controller on the calling thread until
// stepTime has passed, stop is set or a fault halted it; then stops and drains the run. Passes
// are the reports of a score, faults the fault reports (at most one: a fault halts the run), and
// the highest CPU temperature and clock are those the run's sensors under sysfsRoot saw (none
// where they give none). listeners hear the step's run as well (its console lines, its fault),
// on the calling thread.
StepOutcome RunTestThroughController(const TestEntry& test, const WorkerFactory& workers,
                                     std::chrono::milliseconds stepTime, const std::atomic<bool>& stop,
                                     const std::vector<RunListener*>& listeners = {},
                                     const std::string& sysfsRoot = platform::SysfsRoot());

// The step runner of a real per-core run: RunTestThroughController on a thread pinned to the
// CPU.
StepRunner ControllerStepRunner(WorkerFactory workers, std::string sysfsRoot = platform::SysfsRoot(),
                                std::vector<RunListener*> listeners = {});

}  // namespace percore
