// A per-core run through the controller with the sensors of a fake sysfs tree, Linux's source of
// them.

#include "core/run/PerCoreRun.h"

#include <gtest/gtest.h>

#include "core/platform/Topology.h"
#include "core/sensors/FakeSysfs.h"
#include "support/TempDir.h"
#include "core/workers/Contract.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"

using namespace percore;
using namespace std::chrono_literals;

namespace {

// The vector test on the widest unit: its passes are the shortest of all tests.
const WorkerFactory VectorWorkers = RealWorkers({nullptr, vectest::Isa::Auto, false});

TEST(PerCoreThroughTheController, ARealRunCountsEveryRoundAndTakesTheSensorsHighestReadings) {
  TempDir sysfs;
  WriteSysfs(sysfs.path(), IntelDesktop);
  const platform::Topology machine = platform::ReadTopology();
  const std::vector<platform::LogicalCpu> cpus = DefaultCpus(machine);
  std::atomic<bool> stop{false};
  // Steps long enough for a pass of the sanitizers' build on a CPU shared with another test.
  const Result result = RunPerCore(Plan{{cpus.front()}, {&TestOfStep(VectorStep)}, 2, 6s}, machine,
                                   ControllerStepRunner(VectorWorkers, sysfs.path().string()), stop);
  ASSERT_EQ(result.cpus.size(), 1u);
  EXPECT_GE(result.cpus[0].tests[0].passes, 2u) << "a pass in each of two rounds";
  EXPECT_FALSE(result.AnyFault()) << Table(result);
  EXPECT_EQ(result.cpus[0].maxTemperature, 71.0);
  EXPECT_EQ(result.cpus[0].maxClockMhz, 3400.0);
  EXPECT_TRUE(WaitForWorkerThreads(60s));
}

}  // namespace
