#include "core/run/PerCoreRun.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/run/RunController.h"
#include "core/workers/TestTable.h"

namespace percore {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto Heartbeat = 900ms;     // as the window's
constexpr auto LongestWait = 100ms;   // the step looks at stop and its clock this often

// Counts what one step's controller tells.
class StepCounter final : public RunListener {
 public:
  StepOutcome outcome;
  RunPhase phase = RunPhase::Idle;
  bool started = false;

  void ScoreChanged(int, const std::string& text, double) override {
    if (counting_ && text != "0") ++outcome.passes;
  }
  void FaultReported(const RunFault&) override { ++outcome.faults; }
  void WorkersNotStopped(const std::vector<std::string>&) override { ++outcome.faults; }
  void StateChanged(const RunSnapshot& snapshot) override {
    phase = snapshot.phase;
    counting_ = phase == RunPhase::Running;
    started = started || phase != RunPhase::Idle;
  }
  bool Over() const { return started && phase == RunPhase::Idle; }

 private:
  bool counting_ = false;
};

// Serves the workers' reports and beats the controller's heart until done() holds.
template <class Done>
void ServeUntil(RunController& run, Clock::time_point& nextBeat, Done&& done) {
  while (!done()) {
    run.ServeFor(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::clamp<Clock::duration>(nextBeat - Clock::now(), Clock::duration::zero(), LongestWait)));
    if (Clock::now() >= nextBeat) {
      run.Tick();
      nextBeat = Clock::now() + Heartbeat;
    }
  }
}

}  // namespace

StepOutcome RunTestThroughController(int step, const WorkerFactory& workers,
                                     std::chrono::milliseconds stepTime, const std::atomic<bool>& stop,
                                     const std::vector<RunListener*>& listeners, const std::string& sysfsRoot) {
  ReportsOnlyThread thread;
  StepCounter counter;
  RunController run(thread, counter, workers, RunOptions{.tests = {step}, .copies = 1, .sysfsRoot = sysfsRoot});
  for (RunListener* listener : listeners) run.AddListener(*listener);
  const Clock::time_point end = Clock::now() + stepTime;
  Clock::time_point nextBeat = Clock::now() + Heartbeat;
  run.PressStart(RunMode::Normal);
  ServeUntil(run, nextBeat, [&] { return counter.Over() || stop.load() || Clock::now() >= end; });
  run.Stop();  // ignored after a fault: that run comes back to Idle once drained
  ServeUntil(run, nextBeat, [&] { return counter.Over(); });
  StepOutcome outcome = counter.outcome;
  const sensors::SensorSummary sensors = run.SensorSummary();
  if (sensors.temperature) outcome.maxTemperature = sensors.temperature->max;
  if (sensors.clockMhz) outcome.maxClockMhz = sensors.clockMhz->max;
  return outcome;
}

StepRunner ControllerStepRunner(WorkerFactory workers, std::string sysfsRoot, std::vector<RunListener*> listeners) {
  StepRunner pinned = PinnedRunner([workers, listeners, sysfsRoot](const std::string& test,
                                                                   std::chrono::milliseconds stepTime,
                                                                   const std::atomic<bool>& stop) {
    return RunTestThroughController(TestNamed(test)->step, workers, stepTime, stop, listeners, sysfsRoot);
  });
  return [pinned = std::move(pinned)](const platform::LogicalCpu& cpu, const std::string& test,
                                      std::chrono::milliseconds stepTime, const std::atomic<bool>& stop) {
    if (!TestNamed(test)) throw std::invalid_argument("per-core run: no test is called " + test);
    return pinned(cpu, test, stepTime, stop);
  };
}

}  // namespace percore
