// Per-core steps through the real run controller and real workers.

#include "core/run/PerCoreRun.h"

#include <gtest/gtest.h>

#include "core/platform/Topology.h"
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

TEST(PerCoreThroughTheController, AStepCountsThePassesOfItsTestAndEndsDrained) {
  std::atomic<bool> stop{false};
  const StepOutcome outcome = RunTestThroughController(TestOfStep(VectorStep), VectorWorkers, 3s, stop);
  EXPECT_GE(outcome.passes, 1u);
  EXPECT_EQ(outcome.faults, 0u);
  EXPECT_EQ(RunningThreads, 0);
  EXPECT_TRUE(WaitForWorkerThreads(60s));
}

TEST(PerCoreThroughTheController, AFaultEndsTheStepEarlyAndIsCounted) {
  std::atomic<bool> stop{false};
  TVector::InjectWrongLane();
  // A step time no test run lasts: the step ends on the fault (the condition waited for), however
  // slowly a loaded machine gets there, and never on the clock.
  const StepOutcome outcome = RunTestThroughController(TestOfStep(VectorStep), VectorWorkers, 24h, stop);
  EXPECT_EQ(outcome.faults, 1u);
  EXPECT_TRUE(WaitForWorkerThreads(60s));
}

TEST(PerCoreThroughTheController, StopEndsAStepAtOnce) {
  std::atomic<bool> stop{true};
  const StepOutcome outcome = RunTestThroughController(TestOfStep(VectorStep), VectorWorkers, 10min, stop);
  EXPECT_EQ(outcome.faults, 0u);
  EXPECT_TRUE(WaitForWorkerThreads(60s));
}

}  // namespace
