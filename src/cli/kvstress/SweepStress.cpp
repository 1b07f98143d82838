/*
 * Runs the instruction sweep from the command line and turns its result into the stress report,
 * the journal, the console lines and the exit status. RunSweepStress prints the plan, starts the
 * journal and hands over to RunSweepSteps, which runs sweep::RunSweep on a thread of its own while
 * the calling thread polls the stop requests and redraws the status line. Findings reach the
 * console and the journal as the sweep thread reports them. Where the sweep stands is shared
 * through SweepProgress under a mutex: the sweep thread writes it and the main thread reads it.
 * After the join, the result is mapped to a verdict, the faults are added and the summary is
 * written.
 */
#include "cli/kvstress/SweepStress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/Report.h"
#include "cli/kvstress/StatusLine.h"
#include "cli/kvstress/StressOutputs.h"
#include "cli/kvstress/StressRun.h"
#include "core/platform/Time.h"
#include "core/run/Journal.h"
#include "core/run/PerCore.h"
#include "core/sweep/Sweep.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kVersion = KELVARA_VERSION;
// Also the longest the main loop can lag behind the sweep thread's end, since the loop only sees
// done after its sleep.
constexpr auto kLongestWait = std::chrono::milliseconds(100);  // the loop looks at signals this often

// Where a sweep stands: its thread says which pass starts, the main thread shows it.
class SweepProgress {
 public:
  // Holds references to *plan.sweep and plan.topology, not copies, so plan.sweep must be set and
  // the plan must outlive this object.
  explicit SweepProgress(const StressPlan& plan) : plan_(*plan.sweep), topology_(plan.topology) {}

  // Called on the sweep thread each time a pass begins; the lock pairs with the one in Facts on
  // the main thread.
  void PassStarts(const sweep::Progress& progress) {
    const std::lock_guard lock(mutex_);
    progress_ = progress;
  }

  // Remaining time is shown only for a timed sweep and never drops below zero: with a duration of
  // 600 s and 610 s elapsed, secondsLeft is 0. A one-round sweep has no secondsLeft at all.
  StatusFacts Facts(double elapsed) const {
    const std::lock_guard lock(mutex_);
    StatusFacts facts;
    facts.elapsedSeconds = elapsed;
    if (plan_.duration.count() > 0)
      facts.secondsLeft = std::max(0.0, std::chrono::duration<double>(plan_.duration).count() - elapsed);
    // No kernel has been set before the first pass starts, so until then only the times are shown.
    if (!progress_.kernel) return facts;
    // cpuIndex counts from zero: cpuIndex 2 of 4 CPUs gives step 3 of steps 4, and round 0 is
    // shown as "round 1".
    facts.step = int(progress_.cpuIndex) + 1;
    facts.steps = int(plan_.cpus.size());
    facts.stepWhat = "round " + std::to_string(progress_.round + 1) + ", " +
                     percore::CpuName(plan_.cpus[progress_.cpuIndex], topology_) + ", " + progress_.kernel->name;
    return facts;
  }

 private:
  const sweep::Plan& plan_;
  const platform::Topology& topology_;
  mutable std::mutex mutex_;
  sweep::Progress progress_;
};

// "sweep: 18 kernels on each of 4 CPUs, one CPU at a time, rounds for 0:10:00"
std::string SweepPlanText(const sweep::Plan& plan) {
  // The singular form is used only for exactly one: 1 gives "1 kernel", 0 or 2 gives "kernels".
  const std::string kernels = std::to_string(plan.kernels.size()) + (plan.kernels.size() == 1 ? " kernel" : " kernels");
  const std::string cpus = std::to_string(plan.cpus.size()) + (plan.cpus.size() == 1 ? " CPU" : " CPUs");
  // A replay names its seed and takes no duration text, whatever the plan's duration.
  if (plan.replaySeed) return "sweep: replaying seed " + sweep::Hex(*plan.replaySeed) + ", " + kernels + " on " + cpus;
  return "sweep: " + kernels + " on each of " + cpus + ", one CPU at a time, " +
         (plan.duration.count() > 0 ? "rounds for " + ClockText(std::chrono::duration<double>(plan.duration).count())
                                    : std::string("one round"));
}

// The sweep on a thread of its own, each finding and its confirmation told (and journalled) as
// it comes; the main thread watches the stop signals and shows the status line.
sweep::Result RunSweepSteps(const StressPlan& plan, StopRequests& stops, StderrLines& stderrLines,
                            TJournal& journal, double& elapsedSeconds) {
  SweepProgress progress(plan);
  // stop goes from the main thread to the sweep's runner and RunSweep, and once set it stays set;
  // done goes from the sweep thread to the loop below.
  std::atomic<bool> stop{false}, done{false};
  // Written only by the sweep thread and read only after the join.
  sweep::Result result;
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  // Runs on the sweep thread for each finding: two console lines, then one journal entry that
  // joins the same two texts with "; ", stamped with the elapsed seconds.
  const auto tellFinding = [&](const sweep::Finding& finding) {
    stderrLines.Line("kvstress: sweep: " + sweep::FindingLine(finding));
    stderrLines.Line("kvstress: sweep: " + sweep::TriageLine(finding.triage));
    journal.Fault(sweep::SweepModule, sweep::FindingLine(finding) + "; " + sweep::TriageLine(finding.triage),
                  elapsed());
  };
  // Captures locals by reference, which is only sound because the thread is joined before any of
  // them goes out of scope.
  std::thread passes([&] {
    result = sweep::RunSweep(*plan.sweep, plan.topology, sweep::PinnedRunner({}, &stop), stop,
                             [&progress](const sweep::Progress& p) { progress.PassStarts(p); }, tellFinding);
    done = true;
  });
  while (!done) {
    std::this_thread::sleep_for(kLongestWait);
    // Any stop request counts, so the first one is enough to ask the sweep to end; the sweep ends
    // its own way and sets done.
    stops.Take();
    if (stops.count > 0) stop = true;
    // Quiet runs draw no status line, though the stop requests are still polled.
    if (!plan.options.quiet)
      stderrLines.Status([&](int columns) { return StatusText({}, progress.Facts(elapsed()), columns); });
  }
  passes.join();
  // The status line is cleared before the not-pinned reasons and the suspect line are printed, so
  // they do not mix with it.
  stderrLines.ClearStatus();
  // The elapsed time is taken after the join, so it includes the sweep's own wind-down.
  elapsedSeconds = elapsed();
  return result;
}

// Checked in this order: any failure gives Fault even in a stopped sweep; no passes at all with a
// not-pinned reason gives EnvironmentError; otherwise a stop gives Interrupted and a finished
// sweep gives Stable. For example, a sweep stopped after 3 clean passes is Interrupted.
StressResult SweepResultOf(const sweep::Result& result) {
  if (result.AnyFailure()) return StressResult::Fault;
  if (result.passes == 0 && !result.notPinned.empty()) return StressResult::EnvironmentError;
  return result.stopped ? StressResult::Interrupted : StressResult::Stable;
}

}  // namespace

int RunSweepStress(const StressPlan& plan) {
  StressReport report = NewReport(plan);
  // Journal messages are echoed to stderr with the command's prefix.
  TJournal journal(DefaultJournalPath(), [](const Sentence& message) { std::cerr << "kvstress: " << message.English() << '\n'; });
  StderrLines stderrLines;
  StopRequests stops;
  if (!plan.options.quiet) std::cerr << "kvstress: " << SweepPlanText(*plan.sweep) << '\n';
  // The start and end stamps bracket the whole sweep, and the journal entry falls between them.
  report.start = platform::UtcNowIso8601();
  journal.Start("sweep", kVersion, report.machine);
  double elapsed = 0;
  const sweep::Result result = RunSweepSteps(plan, stops, stderrLines, journal, elapsed);
  report.end = platform::UtcNowIso8601();
  for (const std::string& reason : result.notPinned) std::cerr << "kvstress: sweep: " << reason << '\n';
  std::cerr << sweep::SuspectLine(result) << '\n';
  report.sweep = sweep::ToJson(*plan.sweep, result);
  report.sensors.reason = Sentence::Words("a sweep reads no sensors");
  report.result = SweepResultOf(result);
  // Each finding becomes a fault of the report with the same text as its journal entry, all of
  // them stamped with the end time.
  for (const sweep::Finding& f : result.findings)
    report.AddFault({sweep::SweepModule, sweep::FindingLine(f) + "; " + sweep::TriageLine(f.triage), report.end,
                     sweep::FindingKind(f)});
  if (report.result == StressResult::EnvironmentError)
    report.AddFault({sweep::SweepModule, result.notPinned.front(), report.end, "environment"});
  journal.End(ResultName(report.result), {elapsed, {}, nullptr});
  // Whether the summary was written feeds into the exit status together with the fault and
  // environment outcomes.
  const bool summaryWritten = WriteSummary(plan.options, report);
  TellVerdict(plan.options, report, elapsed);
  return ExitStatus(ExitCodeOfRun(report.result == StressResult::Fault,
                                  report.result == StressResult::EnvironmentError, summaryWritten));
}

