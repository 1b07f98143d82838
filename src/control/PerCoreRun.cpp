/*
 * Runs one test on one CPU through the run controller, as the window would, and adds the sensors'
 * highest readings. A RunController is served on a QueuedRunThread while StepCounter listens,
 * counting passes and faults and tracking the phase. ServeUntil serves the controller's hand-overs
 * and calls Tick on a heartbeat. A step is served until the run ends, a stop comes or its time
 * runs out, then stopped and served again until it drains to Idle. ControllerStepRunner wraps this
 * in a pinned runner and samples the sensors from the calling thread.
 */
#include "control/PerCoreRun.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "control/QueuedRunThread.h"
#include "control/RunController.h"
#include "sensors/Sampler.h"
#include "workers/TestTable.h"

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

  // Counts only while the phase is Running, and never a score of "0".
  void ScoreChanged(int, const std::string& text) override {
    if (counting_ && text != "0") ++outcome.passes;
  }
  void FaultReported(const RunFault&) override { ++outcome.faults; }
  void StateChanged(const RunSnapshot& snapshot) override {
    phase = snapshot.phase;
    counting_ = phase == RunPhase::Running;
    // started latches on the first phase other than Idle, so Over() is false at the very start:
    // Idle, then Running, then Idle makes it true.
    started = started || phase != RunPhase::Idle;
  }
  bool Over() const { return started && phase == RunPhase::Idle; }

 private:
  bool counting_ = false;
};

// Serves the controller's hand-overs and beats its heart until done() holds.
template <class Done>
void ServeUntil(QueuedRunThread& thread, RunController& run, Clock::time_point& nextBeat, Done&& done) {
  // Each wait is clamped between zero and LongestWait: with 350 ms to the beat it waits 100 ms,
  // and with the beat already due it waits 0 and ticks, so done is checked at least every 100 ms.
  while (!done()) {
    thread.ServeFor(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::clamp<Clock::duration>(nextBeat - Clock::now(), Clock::duration::zero(), LongestWait)));
    if (Clock::now() >= nextBeat) {
      run.Tick();
      // The next beat is counted from after the Tick, so beats that were missed are not made up.
      nextBeat = Clock::now() + Heartbeat;
    }
  }
}

}  // namespace

StepOutcome RunTestThroughController(int step, const WorkerFactory& workers,
                                     std::chrono::milliseconds stepTime, const std::atomic<bool>& stop,
                                     const std::vector<RunListener*>& listeners) {
  QueuedRunThread thread;
  StepCounter counter;
  // counter is the controller's own listener; the run holds the one test, once.
  RunController run(thread, counter, workers, RunOptions{.tests = {step}, .copies = 1});
  for (RunListener* listener : listeners) run.AddListener(*listener);
  const Clock::time_point end = Clock::now() + stepTime;
  Clock::time_point nextBeat = Clock::now() + Heartbeat;
  run.PressStart(RunMode::Normal);
  ServeUntil(thread, run, nextBeat, [&] { return counter.Over() || stop.load() || Clock::now() >= end; });
  run.Stop();  // ignored after a fault: that run comes back to Idle once drained
  // No stop or time limit here: the step returns only after the run has drained back to Idle.
  ServeUntil(thread, run, nextBeat, [&] { return counter.Over(); });
  return counter.outcome;
}

StepRunner ControllerStepRunner(WorkerFactory workers, std::string sensorRoot, std::vector<RunListener*> listeners) {
  StepRunner pinned = PinnedRunner([workers, listeners](const std::string& test, std::chrono::milliseconds stepTime,
                                                        const std::atomic<bool>& stop) {
    return RunTestThroughController(TestNamed(test)->step, workers, stepTime, stop, listeners);
  });
  return [pinned = std::move(pinned), sensorRoot = std::move(sensorRoot)](
             const platform::LogicalCpu& cpu, const std::string& test, std::chrono::milliseconds stepTime,
             const std::atomic<bool>& stop) {
    // This check comes before the pinned runner is called, so the TestNamed lookup in that runner
    // only ever sees a known name.
    if (!TestNamed(test)) throw std::invalid_argument("per-core run: no test is called " + test);
    // Sampled from an unpinned thread, so the sampling does not load the CPU under test.
    sensors::SensorSampler sampler(sensorRoot);
    StepOutcome outcome = pinned(cpu, test, stepTime, stop);
    const sensors::SensorSummary summary = sampler.Summary();
    if (summary.temperature) outcome.maxTemperature = summary.temperature->max;
    if (summary.clockMhz) outcome.maxClockMhz = summary.clockMhz->max;
    return outcome;
  };
}

}  // namespace percore
