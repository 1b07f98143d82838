#include "cli/kvstress/PerCoreStress.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/StatusLine.h"
#include "cli/kvstress/StressOutputs.h"
#include "cli/kvstress/StressRun.h"
#include "core/platform/Time.h"
#include "core/run/PerCore.h"
#include "core/run/PerCoreRun.h"
#include "core/run/RunDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where a per-core run stands: the steps' thread says which step starts, the main thread shows
// it on the status line with the time left of the whole plan.
class PerCoreProgress {
 public:
  explicit PerCoreProgress(const percore::Plan& plan)
      : steps_(plan.Steps()), stepSeconds_(std::chrono::duration<double>(plan.stepTime).count()) {}

  void StepStarted(std::string what) {
    const std::lock_guard lock(mutex_);
    ++step_;
    what_ = std::move(what);
    stepStart_ = Clock::now();
  }

  StatusFacts Facts(double elapsed) const {
    const std::lock_guard lock(mutex_);
    StatusFacts facts;
    facts.elapsedSeconds = elapsed;
    facts.secondsLeft = steps_ * stepSeconds_;
    if (step_ == 0) return facts;
    facts.step = step_;
    facts.steps = steps_;
    facts.stepWhat = what_;
    facts.secondsLeft = PlanSecondsLeft(step_, steps_, stepSeconds_,
                                        std::chrono::duration<double>(Clock::now() - stepStart_).count());
    return facts;
  }

 private:
  mutable std::mutex mutex_;
  const int steps_;
  const double stepSeconds_;
  int step_ = 0;
  std::string what_;
  Clock::time_point stepStart_;
};

// Tells the progress of each step as it starts, and prints its outcome as it ends (unless --quiet).
percore::StepRunner TellingEachStep(percore::StepRunner runner, const StressPlan& plan, PerCoreProgress& progress,
                                    StderrLines& stderrLines) {
  return [runner = std::move(runner), &plan, &progress, &stderrLines](
             const platform::LogicalCpu& cpu, const TestEntry& test, std::chrono::milliseconds stepTime,
             const std::atomic<bool>& stop) {
    const std::string where = percore::CpuName(cpu, plan.topology) + ", " + test.name;
    progress.StepStarted(where);
    const percore::StepOutcome outcome = runner(cpu, test, stepTime, stop);
    const bool noPass = outcome.passes == 0 && outcome.faults == 0 && !stop.load();
    if (!plan.options.quiet || noPass)
      stderrLines.Line("kvstress: " + where + ": " + std::to_string(outcome.passes) + " passes, " +
                       std::to_string(outcome.faults) + " faults" + (noPass ? ", no pass in its step" : ""));
    return outcome;
  };
}

// "one CPU at a time: 2 CPUs x 3 tests, 60 s each, 1 round (6 min)"
std::string PlanText(const percore::Plan& plan) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(plan.stepTime).count();
  const long long total = seconds * plan.Steps();
  return "one CPU at a time: " + std::to_string(plan.cpus.size()) + " CPUs x " + std::to_string(plan.tests.size()) +
         " tests, " + std::to_string(seconds) + " s each, " + std::to_string(plan.cycles) +
         (plan.cycles == 1 ? " round" : " rounds") + " (" + ClockText(double(total)) + ")";
}

// What the steps of a per-core run came to, and how long they took.
struct StepsRun {
  percore::Result result;
  double elapsedSeconds = 0;
};

// Runs the steps on a thread of their own while the main thread watches the stop signals (the
// step that runs stops and drains, no other starts) and shows the plan's progress.
StepsRun RunSteps(const StressPlan& plan, const percore::StepRunner& runner, PerCoreProgress& progress,
                  StopRequests& stops, StderrLines& stderrLines) {
  std::atomic<bool> stop{false}, done{false};
  percore::Result result;
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::thread steps([&] {
    result = percore::RunPerCore(*plan.perCore, plan.topology, runner, stop);
    done = true;
  });
  while (!done) {
    std::this_thread::sleep_for(run::LongestWait);
    stops.Take();
    if (stops.count > 0) stop = true;
    // The tests' tallies belong to the steps' thread: the status line shows the plan alone.
    if (!plan.options.quiet)
      stderrLines.Status([&](int columns) { return StatusText({}, progress.Facts(elapsed()), columns); });
  }
  steps.join();
  stderrLines.ClearStatus();
  return {std::move(result), elapsed()};
}

// The table, the summary and the verdict of a per-core run; the exit status.
int FinishPerCore(const StressPlan& plan, const ExtraTestSetup& setup, StressReport& report, const StepsRun& steps) {
  const percore::Result& result = steps.result;
  report.end = platform::UtcNowIso8601();
  std::cerr << "Passes/faults of each test on each CPU:\n" << percore::Table(result) << percore::SuspectLine(result) << '\n';
  report.perCore = percore::ToJson(result);
  report.sensors.reason = Sentence::Words("a per-core run gives each CPU's highest temperature and clock in per_core");
  report.result = result.AnyFault() ? StressResult::Fault
                  : result.stopped  ? StressResult::Interrupted
                                    : StressResult::Stable;
  const bool pagesOfflined = ReportExtraTests(plan, setup, report);
  const bool faulted = report.result == StressResult::Fault;
  const bool summaryWritten = WriteSummary(plan.options, report);
  TellVerdict(plan.options, report, steps.elapsedSeconds,
              result.AnyFault() ? percore::SuspectLine(result) : std::string());
  return ExitStatus(ExitCodeOfRun(faulted, !pagesOfflined, summaryWritten));
}

}  // namespace

int RunPerCoreStress(const StressPlan& plan) {
  // One block, pinned by the step's thread: each CPU in turn writes and checks the whole set.
  const ExtraTestSetup setup = PrepareTests(plan, {-1});
  StressReport report = NewReport(plan);
  JournalKeeping journal = KeepJournal(report);
  StderrLines stderrLines;
  StressFrontEnd frontEnd(plan, report, stderrLines, true);
  PerCoreProgress progress(*plan.perCore);
  const percore::StepRunner runner = TellingEachStep(
      percore::ControllerStepRunner(RealWorkers(setup), platform::SysfsRoot(), {&frontEnd, &journal.Keeper()}), plan,
      progress, stderrLines);

  StopRequests stops;  // caught from here: the plan's line tells a user the run has begun
  if (!plan.options.quiet) std::cerr << "kvstress: " << PlanText(*plan.perCore) << '\n';
  report.start = platform::UtcNowIso8601();
  return FinishPerCore(plan, setup, report, RunSteps(plan, runner, progress, stops, stderrLines));
}
