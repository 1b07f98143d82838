#pragma once
// What a kvstress run does, resolved once from its options: the tests as rows of the test table,
// whether they need a drive, whether the vector kernel runs, the controller's options and, for
// --per-core and --sweep, the plan of their steps. The run then consumes the plan; it does not
// walk the test table again, and reads the options only for what they hold as given (below).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/kvstress/Options.h"
#include "core/platform/Topology.h"
#include "core/run/PerCore.h"
#include "core/run/Run.h"
#include "core/sweep/Sweep.h"
#include "core/workers/TestTable.h"

struct StressPlan {
  // As given: the summary records them, and the outputs (--json, --metrics, --plot,
  // --certificate), --quiet, result checking and the extra tests' setup (the working set, the
  // graphics card) are read from them.
  StressOptions options;
  RunMode mode = RunMode::Normal;
  // The tests that run, their rows of the test table in the options' order; none in heat mode.
  std::vector<const TestEntry*> tests;
  bool usesDrives = false;    // one of tests writes to the fixed drives: the run needs a drive
  bool vectorKernel = false;  // the vector test or the vector heat load runs
  // The options of a run through one controller; memoryChains is the working set's to give.
  RunOptions controller;
  // --per-core: its CPUs, tests, rounds and step time, and the machine that names its CPUs.
  std::optional<percore::Plan> perCore;
  // --sweep: its CPUs, kernels, time and seeds.
  std::optional<sweep::Plan> sweep;
  platform::Topology topology;

  // The readable names of tests ("quicksort"), in their order.
  std::vector<std::string> TestNames() const;
  // The place (1-based) of the test of a step among tests; 0 when it does not run.
  int PlaceOfStep(int step) const;
};

// The plan of options. readTopology is asked for the machine's CPUs only for --per-core and
// --sweep; a --cpus list that cannot be used throws percore::CpuListError, a --sweep-kernels list
// sweep::KernelListError.
StressPlan PlanOf(const StressOptions& options,
                  const std::function<platform::Topology()>& readTopology = platform::ReadTopology);
