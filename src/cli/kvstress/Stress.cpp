#include "cli/kvstress/Stress.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/run/EnglishText.h"
#include "core/run/Journal.h"
#include "core/run/PerCore.h"
#include "core/run/PerCoreRun.h"
#include "core/run/RunController.h"
#include "core/run/RunText.h"
#include "core/run/RunJournal.h"
#include "core/run/RunRecordJson.h"
#include "core/run/SelfTest.h"
#include "cli/kvstress/DriveReport.h"
#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/ExtraTests.h"
#include "cli/kvstress/GpuTests.h"
#include "cli/kvstress/FleetOutputs.h"
#include "cli/kvstress/Options.h"
#include "cli/kvstress/OutputPaths.h"
#include "cli/kvstress/Plan.h"
#include "cli/kvstress/Plot.h"
#include "cli/kvstress/Report.h"
#include "cli/kvstress/StressCertificate.h"
#include "core/platform/Console.h"
#include "core/platform/Devices.h"
#include "core/platform/Drives.h"
#include "core/platform/Faults.h"
#include "core/platform/Files.h"
#include "core/platform/KernelLog.h"
#include "core/platform/TerminationSignals.h"
#include "core/platform/Time.h"
#include "core/platform/Topology.h"
#include "core/platform/WorkingMemory.h"
#include "core/sensors/HardwareErrors.h"
#include "core/sysinfo/MachineFacts.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestTable.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kHeartbeat = 900ms;         // as the window's
constexpr auto kMetricsInterval = 10s;
constexpr auto kLongestWait = 100ms;       // the loop looks at signals and the clock this often
// How long the main thread may show no life before the end guard fails the run: long while the
// run goes on (a busy machine may starve it for a while), short once the run is ending (the
// drain's limit and the outputs' moment).
constexpr auto kQuietWhileRunning = 60s;
constexpr auto kQuietWhileEnding = 20s;
constexpr const char* kEndGuardLine =
    "\nFAILED: kvstress stopped answering (a faulted worker holds what it needs, such as the allocator's "
    "lock)\n";
constexpr int kStderr = 2;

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

// SIGINT, SIGTERM and SIGHUP as they came, read from the stop-signal pipe.
struct StopRequests {
  // Installing the handlers is all that is needed: the pipe is read through
  // TakeTerminationSignal.
  int descriptor = platform::CatchTerminationSignals();
  int count = 0;
  int interrupts = 0;  // SIGINT alone: a second one leaves at once

  void Take() {
    while (const int signal = platform::TakeTerminationSignal()) {
      ++count;
      if (signal == SIGINT) ++interrupts;
    }
  }
};

// The main thread as the controller's thread: its events are the stop signals, looked at
// whenever the controller serves events, so that a second Ctrl-C is seen inside Stop's drain.
class CommandLineThread final : public RunThread {
 public:
  explicit CommandLineThread(std::function<void()> onEvents) : onEvents_(std::move(onEvents)) {}
  void ServeEvents() override { onEvents_(); }

 private:
  std::function<void()> onEvents_;
};

int Fail(const std::string& reason) {
  std::cerr << "kvstress: " << reason << '\n';
  return ExitStatus(ExitCode::UsageOrEnvironment);
}

// What keeps a run from starting, found while it is prepared; the reason is told as Fail tells it.
class CannotRun : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* const kNoDisksReason =
    "no fixed drive with a writable root folder for the disk tests (peripherals, cache); "
    "see kvstress --drives, or aim them with KELVARA_DRIVES";

// What every run prepares first: a drive for the tests that write to the drives (CannotRun
// without one), the checking of results, and the memory and vector tests' setup, told to the
// user (an EnvironmentError when it cannot be had).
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

// A run's report as it starts: its tests, the machine and the options.
StressReport NewReport(const StressPlan& plan) {
  StressReport report(plan.TestNames());
  report.machine = MachineFacts();
  report.options = OptionsJson(plan.options);
  return report;
}

// The journal of a run, its errors told on standard error, its start records carrying the
// report's machine.
JournalKeeping KeepJournal(const StressReport& report) {
  return JournalKeeping([&report] { return report.machine; }, kVersion,
                        [](const std::string& message) { std::cerr << "kvstress: " << message << '\n'; });
}

// The pages with memory errors: where they are and how to keep them out of use, and with
// --offline-bad-pages the kernel asked to take them out of use now. Returns false when it was
// asked and could not take them all (an error of the environment, never a fault of its own).
bool TellBadPages(const StressOptions& o, const MemoryWorkingSet& set, StressReport& report) {
  if (set.Errors() == 0) return true;
  const std::vector<std::uint64_t> pages = set.BadPages();
  for (const std::string& line : BadPageLines(pages)) std::cerr << "kvstress: " << line << '\n';
  const std::uint64_t unlisted = set.UnlistedBadPages();
  if (unlisted > 0)
    std::cerr << "kvstress: memory test: " << unlisted << " more pages had errors, beyond the first "
              << MemoryWorkingSet::KeptBadPages << " listed: the memory fails widely, and the lines above "
              << "do not keep all of it out of use\n";
  if (!o.offlineBadPages) return true;
  if (pages.empty()) {
    const std::string& note = set.PhysicalAddressNote();
    std::cerr << "kvstress: memory test: no page taken out of use: their physical addresses are unknown ("
              << (note.empty() ? "the page map gave no frames for them" : note) << ")\n";
    return false;
  }
  OfflineOutcome outcome = OfflineBadPages(pages);
  for (const std::string& line : outcome.lines) std::cerr << "kvstress: " << line << '\n';
  (*report.memory)["offlined"] = std::move(outcome.json);
  return outcome.allTaken && unlisted == 0;
}

// What the memory and vector tests add to the summary; errors counted with --keep-going make
// the run a fault. Returns false when --offline-bad-pages could not take every bad page out of use.
bool ReportExtraTests(const StressPlan& plan, const ExtraTestSetup& setup, StressReport& report) {
  if (plan.vectorKernel) report.vector = VectorJson(setup.isa);
  if (setup.gpuMemory || setup.gpuCompute || !plan.options.gpuLeftOut.empty())
    report.gpu = GpuJson(plan.options, setup);
  if (!setup.memory) return true;
  report.memory = MemoryJson(*setup.memory);
  const std::string fault = KeptGoingFaultText(*setup.memory);
  if (!fault.empty()) {
    for (const std::string& line : setup.memory->ErrorLines()) std::cerr << "kvstress: memory test: " << line << '\n';
    report.AddFault({"TMemory", fault, platform::UtcNowIso8601()});
    report.result = StressResult::Fault;
  }
  return TellBadPages(plan.options, *setup.memory, report);
}

// The hardware's faults of one kind that the run did not halt on (with --keep-going, or seen
// only by the reading after the run) are a fault all the same.
void ReportUnhaltedHardwareFault(const char* moduleName, const std::vector<std::string>& texts, StressReport& report) {
  const auto& faults = report.Faults();
  if (texts.empty() ||
      std::any_of(faults.begin(), faults.end(), [&](const StressFault& f) { return f.module == moduleName; }))
    return;
  std::string text;
  for (const std::string& part : texts) {
    std::cerr << "kvstress: " << moduleName << ": " << part << '\n';
    text += (text.empty() ? "" : "; ") + part;
  }
  report.AddFault({moduleName, text, platform::UtcNowIso8601()});
  report.result = StressResult::Fault;
}

// The memory error counters and the machine checks in the summary, and their faults.
void ReportHardwareErrors(const RunController& controller, StressReport& report) {
  report.hardwareErrors = sensors::ToJson(controller.HardwareErrorCounts());
  ReportUnhaltedHardwareFault("EDAC", controller.HardwareErrorRises(), report);
  ReportUnhaltedHardwareFault("MCE", controller.MachineChecks(), report);
  if (controller.HardwareErrorCounts().machineChecks.overwritten)
    std::cerr << "kvstress: machine checks: the kernel overwrote log records before they could be read\n";
}

// The time left of a plan of steps of stepSeconds each, while step (1-based) has run for inStep.
double PlanSecondsLeft(int step, int steps, double stepSeconds, double inStep) {
  return (steps - step) * stepSeconds + std::max(0.0, stepSeconds - inStep);
}

// The times and the step of a run for its status line: the time left of a run with a duration,
// and of a troubleshooting run (each test for the step time, one after the other), with its step,
// which has run for inStep seconds.
StatusFacts RunStatusFacts(const StressPlan& plan, const RunSnapshot& snapshot, double elapsed, double inStep) {
  const StressOptions& o = plan.options;
  StatusFacts facts;
  facts.elapsedSeconds = elapsed;
  if (o.duration) facts.secondsLeft = std::max(0.0, double(o.duration->count()) - elapsed);
  const int place = plan.PlaceOfStep(snapshot.step);
  if (plan.mode != RunMode::Troubleshoot || place == 0) return facts;
  facts.step = place;
  facts.steps = int(plan.tests.size());
  facts.stepWhat = plan.tests[std::size_t(place - 1)]->name;
  const double stepsLeft = PlanSecondsLeft(facts.step, facts.steps, double(o.stepTime.count()), inStep);
  facts.secondsLeft = std::min(facts.secondsLeft.value_or(stepsLeft), stepsLeft);
  return facts;
}

// Standard error as the status line shares it with the lines above it, from any thread (a
// per-core run's steps write from their own): a line first erases the status line it would
// otherwise run into. On a terminal the status line is redrawn in place, fitted to its width;
// elsewhere it is a plain line of its own.
class StderrLines {
 public:
  StderrLines() : terminal_(platform::IsTerminal(kStderr)), pacer_(terminal_) {}

  void Line(const std::string& text) {
    const std::lock_guard lock(mutex_);
    EraseStatus();
    std::cerr << text << '\n';
  }

  // Shows the status that status() makes, when one is due (4 times a second on a terminal,
  // every 10 s elsewhere); status gets the columns to fit, 0 for any.
  void Status(const std::function<std::string(int columns)>& status) {
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    const std::lock_guard lock(mutex_);
    if (!pacer_.Due(now)) return;
    if (!terminal_) {
      std::cerr << status(0) << '\n';
      return;
    }
    // One column stays free: a line that fills the last one makes some terminals wrap.
    std::cerr << '\r' << status(platform::TerminalColumns(kStderr) - 1) << "\x1b[K" << std::flush;
    statusShown_ = true;
  }

  void ClearStatus() {
    const std::lock_guard lock(mutex_);
    EraseStatus();
  }

 private:
  void EraseStatus() {
    if (!statusShown_) return;
    std::cerr << "\r\x1b[K";
    statusShown_ = false;
  }

  std::mutex mutex_;
  bool terminal_;
  StatusPacer pacer_;
  bool statusShown_ = false;
};

// The front end: console lines and the status line on stderr, the tally of every pass.
class StressFrontEnd : public RunListener {
 public:
  // faultsOnly: of the console lines, only the fault blocks are shown (the per-core steps, each
  // a run with its own banner).
  StressFrontEnd(const StressPlan& plan, StressReport& report, StderrLines& stderrLines, bool faultsOnly = false)
      : plan_(plan), options_(plan.options), report_(report), stderr_(stderrLines), faultsOnly_(faultsOnly) {}

  void ConsoleCleared() override { inFaultBlock_ = false; }

  void ConsoleLine(const std::string& line) override {
    if ((options_.quiet || faultsOnly_) && !inFaultBlock_) return;
    if (line == runtext::TroubleshootingHint) return;  // the window's Next: kvstress moves on by itself
    stderr_.Line(EnglishConsoleLine(line));
  }

  void ScoreChanged(int step, const std::string& text) override {
    if (!counting_) return;
    std::string number = text;
    for (char& c : number)
      if (c == ',') c = '.';
    report_.AddScore(TestOfStep(step).name, std::strtod(number.c_str(), nullptr));
  }

  void FaultReported(const RunFault& fault) override {
    report_.AddFault({fault.moduleName, fault.errorText, platform::UtcNowIso8601(), RunFaultKindName(fault.kind),
                      fault.cause});
    report_.result = fault.kind == RunFaultKind::Timing        ? StressResult::TimingError
                     : fault.kind == RunFaultKind::Environment ? StressResult::EnvironmentError
                                                               : StressResult::Fault;
    inFaultBlock_ = true;  // its lines follow, shown even with --quiet
  }

  // Workers that do not stop are a finding of their own: the run fails, whatever else it found.
  void WorkersNotStopped(const std::vector<std::string>& modules) override {
    report_.notStopped = modules;
    report_.drainLimitSeconds = std::chrono::duration<double>(plan_.controller.drainLimit).count();
    if (report_.result != StressResult::TimingError) report_.result = StressResult::Fault;
    inFaultBlock_ = true;  // its line follows, shown even with --quiet
  }

  void StateChanged(const RunSnapshot& snapshot) override {
    if (snapshot.step != snapshot_.step) stepStart_ = Clock::now();
    snapshot_ = snapshot;
    counting_ = snapshot.phase == RunPhase::Running || snapshot.phase == RunPhase::Troubleshooting;
    if (snapshot.phase != RunPhase::Idle) started_ = true;
  }

  const RunSnapshot& Snapshot() const { return snapshot_; }
  bool RunOver() const { return started_ && snapshot_.phase == RunPhase::Idle; }

  // The status line of a run that drives its controller on this thread: the times, the
  // troubleshooting step, the sensors and the tests' passes and scores.
  void ShowStatus(double elapsed, const RunController& controller) {
    if (options_.quiet) return;
    StatusFacts facts =
        RunStatusFacts(plan_, snapshot_, elapsed, std::chrono::duration<double>(Clock::now() - stepStart_).count());
    facts.sensors = controller.LatestSensors();
    stderr_.Status([&](int columns) { return StatusText(report_.Tests(), facts, columns); });
  }

 private:
  const StressPlan& plan_;
  const StressOptions& options_;
  StressReport& report_;
  StderrLines& stderr_;
  bool faultsOnly_;
  RunSnapshot snapshot_;
  Clock::time_point stepStart_;  // of the troubleshooting step that runs
  bool counting_ = false;
  bool started_ = false;
  bool inFaultBlock_ = false;
};

void WriteMetrics(const StressOptions& o, const StressReport& report, double elapsed) {
  if (o.metricsPath.empty()) return;
  try {
    platform::ReplaceFileAtomically(o.metricsPath, MetricsText(report, elapsed));
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: metrics: " << error.what() << '\n';
  }
}

std::string SummaryText(const StressReport& report) { return SummaryJson(report, kVersion).dump(2) + "\n"; }

// Writes the summary, the OCP output and the comparison with the journal's runs; false (after
// saying why) when a file cannot be written.
bool WriteSummary(const StressOptions& o, const StressReport& report) {
  const bool fleetWritten = WriteFleetOutputs(o, SummaryJson(report, kVersion), DefaultJournalPath());
  if (o.jsonPath.empty()) return fleetWritten;
  const std::string text = SummaryText(report);
  if (o.jsonPath == "-") {
    std::cout << text << std::flush;
    if (std::cout) return fleetWritten;
    std::cerr << "kvstress: summary: cannot write to standard output\n";
    return false;
  }
  try {
    platform::ReplaceFileAtomically(o.jsonPath, text);
    return fleetWritten;
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: summary: " << error.what() << '\n';
    return false;
  }
}

// Draws the run's chart with kvplot from the summary: the --json file when one was written, else
// a temporary copy. False (after saying why, with the file) when it cannot be drawn.
bool WritePlot(const StressOptions& o, const StressReport& report, bool summaryWritten) {
  if (o.plotPath.empty()) return true;
  const bool summaryFile = summaryWritten && !o.jsonPath.empty() && o.jsonPath != "-";
  const std::vector<std::string> problems =
      summaryFile ? DrawPlot(o.jsonPath, o.plotPath) : DrawPlotOfSummary(SummaryText(report), o.plotPath);
  for (const std::string& problem : problems) std::cerr << "kvstress: plot: " << problem << '\n';
  return problems.empty();
}

// Says once why the sensors cannot be read; the status line then shows "no sensors". And
// why the machine checks cannot be.
void TellWhyNoSensors(const StressOptions& o, const RunController& controller) {
  if (o.quiet) return;
  if (!controller.SensorsUnavailable().empty())
    std::cerr << "kvstress: no sensors: " << controller.SensorsUnavailable() << '\n';
  if (const sensors::MachineCheckState& checks = controller.HardwareErrorCounts().machineChecks; !checks.available)
    std::cerr << "kvstress: machine checks: " << checks.reason << '\n';
}

// A certificate for a normal run that reached its duration with no fault; otherwise why not.
// False (after saying why) when the certificate was earned and cannot be written.
bool WriteCertificateIfEarned(const StressOptions& o, const StressReport& report, const RunSnapshot& snapshot) {
  if (o.certificatePath.empty()) return true;
  if (!report.certificatePossible) {
    const char* why = report.result == StressResult::Fault         ? "the run faulted"
                      : report.result == StressResult::TimingError ? "the run had a timing error"
                      : report.result == StressResult::EnvironmentError ? "an error of the environment stopped the run"
                      : report.result == StressResult::Interrupted ? "the run was interrupted before its duration"
                                                                   : "the clock jumped during the run";
    std::cerr << "kvstress: no certificate written: " << why << '\n';
    return true;
  }
  try {
    WriteStressCertificate(o.certificatePath, snapshot.testedTime, o.fields);
    std::cerr << "kvstress: certificate written to " << o.certificatePath << '\n';
    return true;
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: certificate: " << error.what() << '\n';
    return false;
  }
}

// How the run ended, the last thing on standard error: the verdict line, then (unless --quiet)
// the table of the tests, memory, vector unit and sensors. failed: what failed, when the first
// fault alone would not say it.
void TellVerdict(const StressOptions& o, const StressReport& report, double elapsed, const std::string& failed = {}) {
  std::cerr << VerdictLine(report, elapsed, failed) << '\n';
  if (o.quiet) return;
  for (const std::string& line : ResultTableLines(report)) std::cerr << line << '\n';
}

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
  std::_Exit(ExitStatus(ExitCodeOfRun(faulted, report.result == StressResult::EnvironmentError, true)));
}

// The self-test of fault detection: its matrix on standard output; 0 only when every injected
// fault was caught. The peripherals test needs a drive to write to, as in a run.
int RunSelfTestMatrix() {
  if (!AnyWritableFixedDrive(platform::DriveTable()))
    return Fail("no fixed drive with a writable root folder for the peripherals test of the self-test; "
                "see kvstress --drives, or aim it with KELVARA_DRIVES");
  const SelfTestMatrix matrix = RunSelfTest();
  for (const std::string& line : matrix.Lines()) std::cout << line << '\n';
  std::cout << std::flush;
  return ExitStatus(matrix.AllCaught() ? ExitCode::Clean : ExitCode::Fault);
}

// ---- A run through one controller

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
    Clock::time_point nextBeat = start_ + kHeartbeat, nextMetrics = start_ + kMetricsInterval;
    while (!frontEnd_.RunOver()) {
      ShowLife();
      controller_.ServeFor(std::chrono::duration_cast<std::chrono::milliseconds>(
          std::clamp<Clock::duration>(nextBeat - Clock::now(), Clock::duration::zero(), kLongestWait)));
      thread_.ServeEvents();
      if (Clock::now() >= nextBeat) {
        controller_.Tick();
        nextBeat += kHeartbeat;
      }
      if (!o.metricsPath.empty() && Clock::now() >= nextMetrics) {
        report_.sensors = controller_.SensorSummary();
        WriteMetrics(o, report_, Elapsed());
        nextMetrics += kMetricsInterval;
      }
      frontEnd_.ShowStatus(Elapsed(), controller_);
      StopOnSignalsAndDuration();
    }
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
    report_.certificatePossible = plan_.mode == RunMode::Normal && RunsTheSixTests(o) &&
                                  report_.result == StressResult::Stable && frontEnd_.Snapshot().certificateAllowed;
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
    const bool ending = durationReached_ || stopsHandled_ > 0 || frontEnd_.Snapshot().phase == RunPhase::Halted ||
                        frontEnd_.Snapshot().phase == RunPhase::Stopping;
    platform::PostponeEndGuard(ending ? kQuietWhileEnding : kQuietWhileRunning);
  }

  // Every stop signal stops the run (it drains); so does reaching the duration.
  void StopOnSignalsAndDuration() {
    const StressOptions& o = plan_.options;
    stops_.Take();
    if (stops_.count > stopsHandled_) {
      stopsHandled_ = stops_.count;
      interrupted_ = interrupted_ || !durationReached_;
      if (!stoppedAfter_) stoppedAfter_ = Elapsed();
      controller_.Stop();
    }
    if (o.duration && !durationReached_ && Clock::now() - start_ >= *o.duration) {
      durationReached_ = true;
      stoppedAfter_ = double(o.duration->count());
      controller_.Stop();
    }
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
  int stopsHandled_ = 0;
  bool durationReached_ = false, interrupted_ = false;
  std::optional<double> stoppedAfter_;  // the tested time the verdict gives: until the stop, not the drain
};

int Run(const StressPlan& plan) {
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

// ---- One core at a time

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
             const platform::LogicalCpu& cpu, const std::string& test, std::chrono::milliseconds stepTime,
             const std::atomic<bool>& stop) {
    const std::string where = percore::CpuName(cpu, plan.topology) + ", " + test;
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
    std::this_thread::sleep_for(kLongestWait);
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
  report.sensors.reason = "a per-core run gives each CPU's highest temperature and clock in per_core";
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

}  // namespace

int RunStress(int argc, const char* const* argv) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.options) {
    (parsed.messageIsError ? std::cerr : std::cout) << parsed.message << (parsed.messageIsError ? "\n" : "");
    return parsed.exitStatus;
  }
  StressOptions o = *parsed.options;
  if (o.gpuList) {
    for (const std::string& line : GpuListLines()) std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  if (o.drives) {
    for (const std::string& line : DriveReportLines(platform::DriveTable())) std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  if (o.hardwareErrors) {
    for (const std::string& line : sensors::HardwareErrorLines(sensors::ReadHardwareErrors(platform::SysfsRoot())))
      std::cout << line << '\n';
    for (const std::string& line :
         sensors::MachineCheckLines(sensors::ReadMachineChecksSinceBoot(platform::KernelLogPath())))
      std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  try {
    if (o.selfTest) return RunSelfTestMatrix();
    if (const auto problem = OutputsProblem(o)) return Fail(*problem);
    if (const std::string line = LeaveOutGpuTestsWithoutDevice(o); !line.empty()) {
      std::cerr << "kvstress: " << line << '\n';
      if (o.steps.empty()) return Fail("no test left to run");
    }
    const StressPlan plan = PlanOf(o);
    return plan.perCore ? RunPerCoreStress(plan) : Run(plan);
  } catch (const percore::CpuListError& error) {
    return Fail(std::string(error.what()) + " (see kvstress --help)");
  } catch (const CannotRun& error) {
    return Fail(error.what());
  } catch (const EnvironmentError& error) {  // a working set that does not fit, a unit the CPU lacks
    return Fail(error.what());
  } catch (const std::exception& error) {  // no thread left for the workers, for one
    return Fail(std::string("cannot run: ") + error.what());
  }
}
