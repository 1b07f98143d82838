// The plan of a kvstress run, resolved from option sets: the tests with their rows of the test
// table, whether a drive is needed, whether the vector kernel runs, the controller's options and the per-core
// plan, whose machine is read for --per-core only.

#include "cli/kvstress/Plan.h"
#include "CommandLine.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Four CPUs, two cores with two siblings each (CPU n and n+2 share core n).
platform::Topology TwoCoresWithSmt() {
  platform::Topology topology;
  // The core is cpu % 2, so CPUs 0 and 2 share core 0 and CPUs 1 and 3 share core 1. The sweep
  // test below takes one CPU offline from this list.
  for (int cpu = 0; cpu < 4; ++cpu) topology.cpus.push_back({cpu, 0, cpu % 2, platform::CoreKind::Uniform, true});
  return topology;
}

// Passed as the topology reader to plans that must not read the machine; any read throws and fails
// the test.
platform::Topology NoMachineToRead() { throw std::logic_error("the topology was read for a run that needs none"); }

// The step numbers of a plan's tests, in plan order, for comparison with a table of expected
// steps.
std::vector<int> StepsOf(const StressPlan& plan) {
  std::vector<int> steps;
  for (const TestEntry* test : plan.tests) steps.push_back(test->step);
  return steps;
}

// A drive is needed only with peripherals (1) or cache (2). The vector kernel runs with the vector
// test or with heat given --isa. Memory alone needs neither.
TEST(KvstressPlan, TestsComeWithTheirRowsAndWhatTheyNeed) {
  const struct {
    std::vector<const char*> options;
    std::vector<int> steps;
    bool usesDrives, vectorKernel;
    RunMode mode;
  } cases[] = {
      {{}, {1, 2, 3, 4, 5, 6}, true, false, RunMode::Normal},
      {{"--tests", "prime,quicksort"}, {3, 6}, false, false, RunMode::Normal},
      {{"--tests", "cache,memory,vector"}, {2, MemoryStep, VectorStep}, true, true, RunMode::Normal},
      {{"--tests", "memory"}, {MemoryStep}, false, false, RunMode::Normal},
      {{"--tests", "peripherals", "--mode", "troubleshoot"}, {1}, true, false, RunMode::Troubleshoot},
      {{"--mode", "heat"}, {}, false, false, RunMode::Heat},
      {{"--mode", "heat", "--isa", "scalar"}, {}, false, true, RunMode::Heat},
  };
  for (const auto& c : cases) {
    // NoMachineToRead proves that none of these option sets makes PlanOf read the topology.
    const StressPlan plan = PlanOf(Options(c.options), NoMachineToRead);
    SCOPED_TRACE(testing::PrintToString(plan.TestNames()));
    EXPECT_EQ(StepsOf(plan), c.steps);
    // Pointer equality: a plan holds the table's own rows, not copies of them.
    for (const TestEntry* test : plan.tests) EXPECT_EQ(test, &TestOfStep(test->step)) << "a row of the table";
    EXPECT_EQ(plan.usesDrives, c.usesDrives);
    EXPECT_EQ(plan.vectorKernel, c.vectorKernel);
    EXPECT_EQ(plan.mode, c.mode);
    EXPECT_FALSE(plan.perCore);
  }
}

TEST(KvstressPlan, ControllerOptionsAndTroubleshootingStepsFollowTheOptions) {
  const StressPlan troubleshoot =
      PlanOf(Options({"--mode", "troubleshoot", "--tests", "whetstone,prime", "--copies", "3", "--step-time", "30s"}),
             NoMachineToRead);
  // whetstone,prime become steps 4 and 6 for the controller.
  EXPECT_EQ(troubleshoot.controller.tests, (std::vector<int>{4, 6}));
  EXPECT_EQ(troubleshoot.controller.copies, 3);
  EXPECT_EQ(troubleshoot.controller.troubleshootStepSeconds, 30);
  EXPECT_TRUE(troubleshoot.controller.haltOnHardwareErrors);
  // PlaceOfStep counts from 1: prime is the second test of this plan, and 0 means a step the plan
  // leaves out.
  EXPECT_EQ(troubleshoot.PlaceOfStep(6), 2);
  EXPECT_EQ(troubleshoot.PlaceOfStep(3), 0) << "a test the run leaves out";

  const StressPlan normal = PlanOf(Options({"--tests", "memory", "--keep-going", "--copies", "auto"}), NoMachineToRead);
  EXPECT_EQ(normal.controller.troubleshootStepSeconds, 0) << "a normal run does not step";
  EXPECT_FALSE(normal.controller.haltOnHardwareErrors);
  // auto resolves to a count at plan time, and that count is never below one.
  EXPECT_GE(normal.controller.copies, 1) << "one per online CPU";

  EXPECT_EQ(PlanOf(Options({"--mode", "heat", "--threads", "5"}), NoMachineToRead).controller.heatThreads, 5);
}

TEST(KvstressPlan, PerCoreRunsPlanTheirCpusOnTheMachineRead) {
  // With one CPU per core, the four CPUs of two cores give two per-core entries.
  const StressPlan byDefault = PlanOf(Options({"--per-core"}), TwoCoresWithSmt);
  ASSERT_TRUE(byDefault.perCore);
  EXPECT_EQ(byDefault.perCore->cpus.size(), 2u) << "one CPU per core";
  EXPECT_EQ(byDefault.TestNames(), (std::vector<std::string>{"quicksort", "whetstone", "fibonacci", "prime", "vector"}));
  EXPECT_EQ(byDefault.perCore->tests, byDefault.tests);
  EXPECT_FALSE(byDefault.usesDrives);
  // The plan keeps the whole topology read, offline and sibling CPUs included.
  EXPECT_EQ(byDefault.topology.cpus.size(), 4u);

  const StressPlan listed =
      PlanOf(Options({"--per-core", "--cpus", "3,0", "--cycles", "2", "--step-time", "5s", "--tests", "cache"}),
             TwoCoresWithSmt);
  ASSERT_TRUE(listed.perCore);
  ASSERT_EQ(listed.perCore->cpus.size(), 2u);
  EXPECT_EQ(listed.perCore->cpus[0].cpu, 3);
  // Listed CPUs keep the order typed, 3 before 0.
  EXPECT_EQ(listed.perCore->cpus[1].cpu, 0);
  EXPECT_EQ(listed.perCore->cycles, 2);
  EXPECT_EQ(listed.perCore->stepTime, std::chrono::seconds(5));
  // The cache test needs a drive, so usesDrives turns on here.
  EXPECT_TRUE(listed.usesDrives);

  // CPU 7 is not in the topology, so the CPU list is checked while planning and PlanOf throws.
  EXPECT_THROW(PlanOf(Options({"--per-core", "--cpus", "7"}), TwoCoresWithSmt), percore::CpuListError);
}

// A sweep visits every online CPU, siblings included (a core's fault shows on each of its CPUs),
// and runs its kernels alone: no tests, one round without a duration.
TEST(KvstressPlan, SweepsPlanTheirCpusAndKernels) {
  platform::Topology topology = TwoCoresWithSmt();
  // With CPU 3 offline, the default sweep visits the other three CPUs, siblings 0 and 2 both
  // included.
  topology.cpus[3].online = false;
  const StressPlan byDefault = PlanOf(Options({"--sweep"}), [&] { return topology; });
  ASSERT_TRUE(byDefault.sweep);
  EXPECT_TRUE(byDefault.tests.empty());
  EXPECT_EQ(byDefault.sweep->cpus.size(), 3u);
  EXPECT_EQ(byDefault.sweep->kernels.size(), sweep::AvailableKernels().size());
  // A duration of 0 is the single round of a sweep.
  EXPECT_EQ(byDefault.sweep->duration.count(), 0);

  // --replay implies a sweep, with no --sweep given.
  const StressPlan chosen =
      PlanOf(Options({"--replay", "7", "--cpus", "2", "--sweep-kernels", "mul128"}), TwoCoresWithSmt);
  ASSERT_EQ(chosen.sweep->cpus.size(), 1u);
  EXPECT_EQ(chosen.sweep->cpus[0].cpu, 2);
  ASSERT_EQ(chosen.sweep->kernels.size(), 1u);
  EXPECT_STREQ(chosen.sweep->kernels[0]->name, "mul128");
  EXPECT_EQ(chosen.sweep->replaySeed, 7u);

  // An unknown kernel name throws while planning.
  EXPECT_THROW(PlanOf(Options({"--sweep", "--sweep-kernels", "mul129"}), TwoCoresWithSmt), sweep::KernelListError);
  // An offline CPU named in the list is refused like one that does not exist.
  EXPECT_THROW(PlanOf(Options({"--sweep", "--cpus", "3"}), [&] { return topology; }), percore::CpuListError);
}

}  // namespace
