#include "cli/kvstress/Plan.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "cli/kvstress/ExtraTests.h"
#include "core/platform/SystemFacts.h"
#include "core/workers/WorkerPosts.h"

namespace {

RunMode ControllerMode(StressMode mode) {
  switch (mode) {
    case StressMode::Heat: return RunMode::Heat;
    case StressMode::Troubleshoot: return RunMode::Troubleshoot;
    default: return RunMode::Normal;
  }
}

int OnlineCpus() { return std::max(1, static_cast<int>(platform::GetSystemInfo().numberOfProcessors)); }

// A chain is one worker thread at a time (two for a moment, while a pass's successor starts):
// its stacks (the alternate signal stack is 64 KiB) and what its pass allocates stay well under
// ChainBytes. A run holds at most a quarter of the report board's slots in chains, and no more
// than half the available memory.
constexpr std::uint64_t ChainBytes = 2 * 1024 * 1024;

int MaxChains() {
  const std::uint64_t byMemory = platform::GlobalMemoryStatus().availPhys / 2 / ChainBytes;
  return int(std::min<std::uint64_t>(workers::BoardSlots / 4, std::max<std::uint64_t>(byMemory, 1)));
}

// Refuses a run of more threads at once than the machine holds.
void CheckThreads(int threads, const std::string& what) {
  const int most = MaxChains();
  if (threads <= most) return;
  throw std::invalid_argument(what + " runs " + std::to_string(threads) +
                              " worker threads at once: this machine holds at most " + std::to_string(most) +
                              " (each takes up to 2 MiB, and half the available memory is the limit)");
}

RunOptions ControllerOptions(const StressOptions& o) {
  RunOptions options;
  options.tests = o.steps;
  options.copies = o.copiesAuto ? OnlineCpus() : o.copies;
  options.heatThreads = o.threads > 0 ? o.threads : OnlineCpus();
  options.troubleshootStepSeconds = o.mode == StressMode::Troubleshoot ? int(o.stepTime.count()) : 0;
  options.haltOnHardwareErrors = !o.keepGoing;
  if (o.hangTimeout) options.hangTimeout = *o.hangTimeout;
  if (o.mode == StressMode::Heat)
    CheckThreads(options.heatThreads, "--threads " + std::to_string(options.heatThreads));
  else
    CheckThreads(options.copies * int(o.mode == StressMode::Troubleshoot ? 1 : o.steps.size()),
                 "--copies " + std::to_string(options.copies) + " of " + std::to_string(o.steps.size()) +
                     (o.steps.size() == 1 ? " test" : " tests"));
  return options;
}

sweep::Plan SweepPlan(const StressOptions& o, const platform::Topology& topology) {
  sweep::Plan plan;
  plan.cpus = o.cpus.empty() ? sweep::OnlineCpus(topology) : percore::ParseCpuList(o.cpus, topology);
  plan.kernels = sweep::KernelsOf(o.sweepKernels);
  plan.duration = o.duration.value_or(std::chrono::seconds(0));  // none: one round
  plan.firstSeed = sweep::FreshSeed();
  plan.replaySeed = o.replaySeed;
  return plan;
}

}  // namespace

std::vector<std::string> StressPlan::TestNames() const {
  std::vector<std::string> names;
  for (const TestEntry* test : tests) names.push_back(test->name);
  return names;
}

int StressPlan::PlaceOfStep(int step) const {
  const auto test = std::find_if(tests.begin(), tests.end(), [step](const TestEntry* t) { return t->step == step; });
  return test == tests.end() ? 0 : int(test - tests.begin()) + 1;
}

StressPlan PlanOf(const StressOptions& o, const std::function<platform::Topology()>& readTopology) {
  StressPlan plan;
  plan.options = o;
  plan.mode = ControllerMode(o.mode);
  if (o.sweep) {  // its kernels alone, through no controller
    plan.topology = readTopology();
    plan.sweep = SweepPlan(o, plan.topology);
    return plan;
  }
  if (o.mode != StressMode::Heat)
    for (const int step : o.steps) plan.tests.push_back(&TestOfStep(step));
  plan.usesDrives =
      std::any_of(plan.tests.begin(), plan.tests.end(), [](const TestEntry* t) { return t->writesToDrives; });
  plan.vectorKernel = RunsVectorKernel(o);
  plan.controller = ControllerOptions(o);
  if (o.perCore) {
    plan.topology = readTopology();
    plan.perCore = percore::PlanOf(o.cpus, plan.tests, o.cycles, o.stepTime, plan.topology);
  }
  return plan;
}
