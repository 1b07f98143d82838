#include "cli/kvstress/StressRun.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

#include "cli/kvstress/DriveReport.h"
#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/ExtraTests.h"
#include "cli/kvstress/GpuTests.h"
#include "cli/kvstress/StressOutputs.h"
#include "core/platform/Console.h"
#include "core/platform/Drives.h"
#include "core/platform/Faults.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/platform/WorkingMemory.h"
#include "core/run/RunController.h"
#include "core/run/RunDriver.h"
#include "core/run/RunRecordJson.h"
#include "core/sysinfo/MachineFacts.h"
#include "core/workers/DriveWrites.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestTable.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kMetricsInterval = 10s;
// How long the main thread may show no life before the end guard fails the run: long while the
// run goes on (a busy machine may starve it for a while), short once the run is ending (the
// drain's limit and the outputs' moment).
constexpr auto kQuietWhileRunning = 60s;
constexpr auto kQuietWhileEnding = 20s;
constexpr const char* kEndGuardLine =
    "\nFAILED: kvstress stopped answering (a faulted worker holds what it needs, such as the allocator's "
    "lock)\n";

const char* const kVersion = KELVARA_VERSION;

// The plan's controller options with the memory test's chains, one per CPU of its working set.
RunOptions ControllerOptions(const StressPlan& plan, const ExtraTestSetup& setup) {
  RunOptions options = plan.controller;
  options.memoryChains = setup.memory ? int(setup.memory->Cpus().size()) : 0;
  return options;
}

// The test a worker class belongs to ("TQuickSort" -> "quicksort"); the module itself otherwise.
std::string TestOfModule(const std::string& module) {
  const TestEntry* test = TestOfWorkerClass(module);
  return test ? test->name : module;
}

// The main thread as the controller's thread: its events are the stop signals, looked at
// whenever the controller serves events, so that a second Ctrl-C is seen inside Stop's drain.
class CommandLineThread final : public RunThread {
 public:
  explicit CommandLineThread(std::function<void()> onEvents) : onEvents_(std::move(onEvents)) {}
  void ServeEvents() override { onEvents_(); }

 private:
  std::function<void()> onEvents_;
};

const char* const kNoDisksReason =
    "no fixed drive with a writable root folder for the disk tests (peripherals, cache); "
    "see kvstress --drives, or aim them with KELVARA_DRIVES";

// Leaves without draining (a second Ctrl-C), after the controller's Exit has given the workers
// their moment to leave their files and swept them: the summary says interrupted, and no static
// destructor races a worker.
[[noreturn]] void LeaveAtOnce(RunController& controller, const StressOptions& o, StressReport& report,
                              double elapsed) {
  controller.Exit();
  if (report.result == StressResult::Running) report.result = StressResult::Interrupted;
  report.end = platform::UtcNowIso8601();
  report.sensors = controller.SensorSummary();
  report.series = SeriesJson(controller.Record());
  WriteMetrics(o, report, elapsed);
  (void)WritePlot(o, report, WriteSummary(o, report));
  std::cerr << "\nkvstress: left at once on a second interrupt\n";
  TellVerdict(o, report, elapsed);
  const bool faulted = report.result == StressResult::Fault || report.result == StressResult::TimingError;
  platform::RestoreConsole();
  std::_Exit(ExitStatus(ExitCodeOfRun(faulted, report.result == StressResult::EnvironmentError, true)));
}

// The first metrics file, before the run starts: a file that cannot be written stops it.
void StartMetrics(const StressOptions& o, const StressReport& report) {
  if (o.metricsPath.empty()) return;
  try {
    platform::ReplaceFileAtomically(o.metricsPath, MetricsText(report, 0));
  } catch (const platform::FileError& error) {
    throw CannotRun("metrics: " + std::string(error.what()));
  }
}

// The run of a controller driven from the main thread: started, served and beaten until its
// duration, the stop signals or a fault end it, then finished into the outputs.
class ControllerRun {
 public:
  ControllerRun(const StressPlan& plan, const ExtraTestSetup& setup, StressReport& report, JournalKeeping& journal)
      : plan_(plan),
        setup_(setup),
        report_(report),
        thread_([this] {
          ShowLife();
          LeaveAtOnceOnSecondInterrupt();
        }),
        frontEnd_(plan, report, stderrLines_),
        controller_(thread_, frontEnd_, RealWorkers(setup), ControllerOptions(plan, setup)) {
    controllerToLeave_ = &controller_;
    journal.Keep(controller_);
    platform::StartEndGuard(kEndGuardLine, ExitStatus(ExitCode::Fault));
    platform::KeepStrayFaults(true);  // a fault as a worker's thread starts or ends is its fault too
  }

  // Starts the run and drives it until it is over.
  void Drive() {
    const StressOptions& o = plan_.options;
    report_.start = platform::UtcNowIso8601();
    ShowLife();  // from before the first worker on, a silence is a finding
    controller_.PressStart(plan_.mode);
    TellWhyNoSensors(o, controller_);
    Clock::time_point nextMetrics = start_ + kMetricsInterval;
    driver_.Drive([&] {
      thread_.ServeEvents();
      if (!o.metricsPath.empty() && Clock::now() >= nextMetrics) {
        report_.sensors = controller_.SensorSummary();
        WriteMetrics(o, report_, Elapsed());
        nextMetrics += kMetricsInterval;
      }
      frontEnd_.ShowStatus(Elapsed(), controller_);
      StopOnSignals();
    });
    if (driver_.DeadlineReached() && !stoppedAfter_) stoppedAfter_ = double(o.duration->count());
    stderrLines_.ClearStatus();
  }

  // The result, the outputs and the verdict of the run that is over; the exit status.
  int Finish() {
    const StressOptions& o = plan_.options;
    // A run is complete when its duration passed, or when troubleshooting went through its steps.
    if (!EndedByReport(report_.result))
      report_.result = interrupted_ ? StressResult::Interrupted : StressResult::Stable;
    const bool pagesOfflined = ReportExtraTests(plan_, setup_, report_);
    ReportHardwareErrors(controller_, report_);
    ReportUnwrittenDrives(workers::DriveWritesSince(drivesAtStart_), platform::DriveTable(), report_);
    const bool faulted = report_.result == StressResult::Fault || report_.result == StressResult::TimingError;
    report_.certificatePossible = CertificateEarned(plan_, report_.result, frontEnd_.Snapshot());
    report_.end = platform::UtcNowIso8601();
    if (faulted && plan_.mode == RunMode::Troubleshoot && !report_.Faults().empty())
      std::cerr << "kvstress: the " << TestOfModule(report_.Faults().front().module) << " test faulted\n";

    report_.sensors = controller_.SensorSummary();
    report_.series = SeriesJson(controller_.Record());
    WriteMetrics(o, report_, Elapsed());
    const bool certificateWritten = WriteCertificateIfEarned(o, report_, frontEnd_.Snapshot());
    const bool summaryWritten = WriteSummary(o, report_);
    ShowLife();  // the chart is drawn by another program, which may take a while
    const bool plotWritten = WritePlot(o, report_, summaryWritten);
    TellVerdict(o, report_, stoppedAfter_.value_or(Elapsed()));
    const bool environmentError = report_.result == StressResult::EnvironmentError || !pagesOfflined;
    return ExitStatus(ExitCodeOfRun(faulted, environmentError, certificateWritten && summaryWritten && plotWritten));
  }

 private:
  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // The main thread is alive: the end guard waits on. Once the run ends (a stop, its duration, a
  // fault), its end must come soon.
  void ShowLife() {
    const bool ending = driver_.DeadlineReached() || stopsHandled_ > 0 || frontEnd_.Snapshot().phase == RunPhase::Halted ||
                        frontEnd_.Snapshot().phase == RunPhase::Stopping;
    platform::PostponeEndGuard(ending ? kQuietWhileEnding : kQuietWhileRunning);
  }

  // Every stop signal before the duration stops the run (it drains); the driver stops it once the
  // duration has passed.
  void StopOnSignals() {
    stops_.Take();
    if (stops_.count == stopsHandled_) return;
    stopsHandled_ = stops_.count;
    if (driver_.DeadlineReached()) return controller_.Stop();  // it only ends a wrong result's confirmation now
    interrupted_ = true;
    if (!stoppedAfter_) stoppedAfter_ = Elapsed();
    controller_.Stop();
  }

  // Served before every hand-over: a second Ctrl-C leaves at once, inside Stop's drain too.
  void LeaveAtOnceOnSecondInterrupt() {
    stops_.Take();
    if (stops_.interrupts < 2 || !controllerToLeave_) return;
    RunController& controller = *std::exchange(controllerToLeave_, nullptr);  // Exit serves events too
    LeaveAtOnce(controller, plan_.options, report_, Elapsed());
  }

  const StressPlan& plan_;
  const ExtraTestSetup& setup_;
  StressReport& report_;
  StopRequests stops_;
  const Clock::time_point start_ = Clock::now();
  const workers::DriveWriteTally drivesAtStart_ = workers::DriveWrites();
  RunController* controllerToLeave_ = nullptr;  // set once the controller exists
  CommandLineThread thread_;
  StderrLines stderrLines_;
  StressFrontEnd frontEnd_;
  RunController controller_;
  run::RunDriver driver_{controller_, plan_.options.duration ? std::optional(start_ + *plan_.options.duration) : std::nullopt};
  int stopsHandled_ = 0;
  bool interrupted_ = false;
  std::optional<double> stoppedAfter_;  // the tested time the verdict gives: until the stop, not the drain
};

}  // namespace

ExtraTestSetup PrepareTests(const StressPlan& plan, std::vector<int> memoryCpus) {
  if (plan.usesDrives && !AnyWritableFixedDrive(platform::DriveTable())) throw CannotRun(kNoDisksReason);
  SetResultChecking(plan.options.verify);
  ExtraTestSetup setup = ExtraTestsFor(plan.options, std::move(memoryCpus));
  if (setup.memory)
    for (const std::string& line : WorkingSetLines(*setup.memory)) std::cerr << "kvstress: " << line << '\n';
  OpenGpuTests(plan.options, setup);
  for (const std::string& line : GpuLines(setup)) std::cerr << "kvstress: " << line << '\n';
  return setup;
}

StressReport NewReport(const StressPlan& plan) {
  StressReport report(plan.TestNames());
  report.machine = MachineFacts();
  report.options = OptionsJson(plan.options);
  return report;
}

JournalKeeping KeepJournal(const StressReport& report) {
  return JournalKeeping([&report] { return report.machine; }, kVersion,
                        [](const Sentence& message) { std::cerr << "kvstress: " << message.English() << '\n'; });
}

void StressFrontEnd::ShowStatus(double elapsed, const RunController& controller) {
  if (options_.quiet) return;
  StatusFacts facts =
      RunStatusFacts(plan_, snapshot_, elapsed, std::chrono::duration<double>(Clock::now() - stepStart_).count());
  facts.sensors = controller.LatestSensors();
  stderr_.Status([&](int columns) { return StatusText(report_.Tests(), facts, columns); });
}

int RunThroughController(const StressPlan& plan) {
  const ExtraTestSetup setup = PrepareTests(plan, platform::AllowedCpus());
  StressReport report = NewReport(plan);
  StartMetrics(plan.options, report);
  JournalKeeping journal = KeepJournal(report);
  journal.TellInterruptedRun([&report](const InterruptedRun& interrupted) {
    for (const std::string& line : InterruptedRunLines(interrupted)) std::cerr << line << '\n';
    report.previousRunInterrupted = InterruptedRunJson(interrupted);
  });

  ControllerRun run(plan, setup, report, journal);
  run.Drive();
  return run.Finish();
}
