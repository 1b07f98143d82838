/*
 * Runs one test for one step through the ordinary RunController and counts what it reports, so
 * per-core steps get a normal run's workers, fault checks and sensors. ControllerStepRunner wraps
 * this in PinnedRunner, so the controller is built on the pinned thread. StepCounter counts a
 * score as a pass only while the run is Running; every fault, and every set of workers that would
 * not stop, counts as a fault.
 */
#include "core/run/PerCoreRun.h"

#include <utility>

#include "core/run/RunController.h"
#include "core/run/RunDriver.h"
#include "core/workers/TestTable.h"

namespace percore {
namespace {

// Counts what one step's controller tells.
class StepCounter final : public RunListener {
 public:
  StepOutcome outcome;

  void ScoreChanged(int, const std::string& text, double) override {
    // A score shown as "0" is not counted as a pass.
    if (counting_ && text != "0") ++outcome.passes;
  }
  void FaultReported(const RunFault&) override { ++outcome.faults; }
  void WorkersNotStopped(const std::vector<std::string>&) override { ++outcome.faults; }
  void StateChanged(const RunSnapshot& snapshot) override { counting_ = snapshot.phase == RunPhase::Running; }

 private:
  bool counting_ = false;
};

}  // namespace

StepOutcome RunTestThroughController(const TestEntry& test, const WorkerFactory& workers,
                                     std::chrono::milliseconds stepTime, const std::atomic<bool>& stop,
                                     const std::vector<RunListener*>& listeners, const std::string& sysfsRoot) {
  ReportsOnlyThread thread;
  StepCounter counter;
  // Only this test's step, with one copy, so all the work of the step is the one test.
  RunController run(thread, counter, workers, RunOptions{.tests = {test.step}, .copies = 1, .sysfsRoot = sysfsRoot});
  for (RunListener* listener : listeners) run.AddListener(*listener);
  // The driver ends the step at now plus stepTime.
  run::RunDriver driver(run, run::RunDriver::Clock::now() + stepTime);
  run.PressStart(RunMode::Normal);
  // Stop is polled on each turn of the drive loop.
  driver.Drive([&] {
    // After a fault it ends only a wrong result's confirmation: that run comes back to Idle once drained.
    if (stop.load()) run.Stop();
  });
  // The counts are read after Drive returns, once the run has drained.
  StepOutcome outcome = counter.outcome;
  const sensors::SensorSummary sensors = run.SensorSummary();
  if (sensors.temperature) outcome.maxTemperature = sensors.temperature->max;
  if (sensors.clockMhz) outcome.maxClockMhz = sensors.clockMhz->max;
  return outcome;
}

StepRunner ControllerStepRunner(WorkerFactory workers, std::string sysfsRoot, std::vector<RunListener*> listeners) {
  return PinnedRunner([workers, listeners, sysfsRoot](const TestEntry& test, std::chrono::milliseconds stepTime,
                                                      const std::atomic<bool>& stop) {
    return RunTestThroughController(test, workers, stepTime, stop, listeners, sysfsRoot);
  });
}

}  // namespace percore
