#include "kvstress/Stress.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>

#include "charts/PlotFile.h"
#include "control/Journal.h"
#include "control/QueuedRunThread.h"
#include "control/RunController.h"
#include "control/RunJournal.h"
#include "control/SelfTest.h"
#include "kvstress/DriveReport.h"
#include "kvstress/ExitCodes.h"
#include "kvstress/Options.h"
#include "kvstress/Report.h"
#include "kvstress/StressCertificate.h"
#include "platform/Console.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/TerminationSignals.h"
#include "platform/SystemFacts.h"
#include "platform/Time.h"
#include "sysinfo/MachineFacts.h"
#include "workers/ResultCheck.h"
#include "workers/TestTable.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kHeartbeat = 900ms;         // as the window's
constexpr auto kMetricsInterval = 10s;
constexpr auto kLongestWait = 100ms;       // the loop looks at signals and the clock this often
constexpr int kStderr = 2;

const char* const kVersion = KELVARA_VERSION;

RunMode ControllerMode(StressMode mode) {
  switch (mode) {
    case StressMode::Heat: return RunMode::Heat;
    case StressMode::Troubleshoot: return RunMode::Troubleshoot;
    default: return RunMode::Normal;
  }
}

int OnlineCpus() { return std::max(1, static_cast<int>(platform::GetSystemInfo().numberOfProcessors)); }

RunOptions ControllerOptions(const StressOptions& o) {
  RunOptions options;
  options.tests = o.steps;
  options.copies = o.copiesAuto ? OnlineCpus() : o.copies;
  options.heatThreads = o.threads > 0 ? o.threads : OnlineCpus();
  options.troubleshootStepSeconds = o.mode == StressMode::Troubleshoot ? int(o.stepTime.count()) : 0;
  return options;
}

std::vector<std::string> TestNames(const StressOptions& o) {
  std::vector<std::string> names;
  if (o.mode == StressMode::Heat) return names;
  for (const int step : o.steps) names.push_back(TestOfStep(step).name);
  return names;
}

// The test a worker class belongs to ("TQuickSort" -> "quicksort"); the module itself otherwise.
std::string TestOfModule(const std::string& module) {
  for (const TestEntry& test : Tests)
    if (module == test.workerClass) return test.name;
  return module;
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

// The main thread as the controller's thread: hand-overs queue until it serves them, and every
// serving first looks at the stop signals, so that a second Ctrl-C is seen inside Stop's drain.
class CommandLineThread final : public RunThread {
 public:
  explicit CommandLineThread(std::function<void()> beforeServing) : beforeServing_(std::move(beforeServing)) {}
  void Synchronize(const std::function<void()>& step) override { queue_.Synchronize(step); }
  void ServeEvents() override {
    beforeServing_();
    queue_.ServeEvents();
  }
  // Serves hand-overs as they come for up to duration.
  void ServeFor(std::chrono::milliseconds duration) { queue_.ServeFor(duration); }

 private:
  QueuedRunThread queue_;
  std::function<void()> beforeServing_;
};

int Fail(const std::string& reason) {
  std::cerr << "kvstress: " << reason << '\n';
  return ExitStatus(ExitCode::UsageOrEnvironment);
}

bool UsesDisks(const StressOptions& o) {
  if (o.mode == StressMode::Heat) return false;
  for (const int step : o.steps)
    if (std::string(TestOfStep(step).name) == "peripherals" || std::string(TestOfStep(step).name) == "cache")
      return true;
  return false;
}

// The front end: console lines and the status line on stderr, the tally of every pass.
class StressFrontEnd : public RunListener {
 public:
  StressFrontEnd(const StressOptions& options, StressReport& report)
      : options_(options), report_(report), terminal_(platform::IsTerminal(kStderr)), pacer_(terminal_) {}

  void ConsoleLine(const std::string& line) override {
    if (options_.quiet && !inFaultBlock_) return;
    ClearStatus();
    std::cerr << line << '\n';
  }

  void ScoreChanged(int step, const std::string& text) override {
    if (!counting_) return;
    std::string number = text;
    for (char& c : number)
      if (c == ',') c = '.';
    report_.AddScore(TestOfStep(step).name, std::strtod(number.c_str(), nullptr));
  }

  void FaultReported(const RunFault& fault) override {
    report_.AddFault({fault.moduleName, fault.errorText, platform::UtcNowIso8601()});
    report_.result = fault.kind == RunFaultKind::Timing ? StressResult::TimingError : StressResult::Fault;
    inFaultBlock_ = true;  // its lines follow, shown even with --quiet
  }

  void StateChanged(const RunSnapshot& snapshot) override {
    snapshot_ = snapshot;
    counting_ = snapshot.phase == RunPhase::Running || snapshot.phase == RunPhase::Troubleshooting;
    if (snapshot.phase != RunPhase::Idle) started_ = true;
  }

  const RunSnapshot& Snapshot() const { return snapshot_; }
  bool RunOver() const { return started_ && snapshot_.phase == RunPhase::Idle; }

  void ShowStatus(double elapsed, const RunController& controller) {
    if (options_.quiet) return;
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    if (!pacer_.Due(now)) return;
    const std::optional<double> duration =
        options_.duration ? std::optional<double>(double(options_.duration->count())) : std::nullopt;
    const int columns = terminal_ ? platform::TerminalColumns(kStderr) - 1 : 0;
    const std::string sensors = SensorStatusText(controller.LatestSensors());
    const std::string text = StatusText(report_, elapsed, duration, sensors, columns);
    if (terminal_) {
      std::cerr << '\r' << text << "\x1b[K" << std::flush;
      statusShown_ = true;
    } else {
      std::cerr << text << '\n';
    }
  }

  void ClearStatus() {
    if (!statusShown_) return;
    std::cerr << "\r\x1b[K";
    statusShown_ = false;
  }

 private:
  const StressOptions& options_;
  StressReport& report_;
  bool terminal_;
  StatusPacer pacer_;
  RunSnapshot snapshot_;
  bool counting_ = false;
  bool started_ = false;
  bool inFaultBlock_ = false;
  bool statusShown_ = false;
};

void WriteMetrics(const StressOptions& o, const StressReport& report, double elapsed) {
  if (o.metricsPath.empty()) return;
  try {
    platform::ReplaceFileAtomically(o.metricsPath, MetricsText(report, elapsed));
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: metrics: " << error.what() << '\n';
  }
}

// Writes the summary; false (after saying why) when the file cannot be written.
bool WriteSummary(const StressOptions& o, const StressReport& report) {
  if (o.jsonPath.empty()) return true;
  const std::string text = SummaryJson(report, kVersion).dump(2) + "\n";
  if (o.jsonPath == "-") {
    std::cout << text << std::flush;
    return true;
  }
  try {
    platform::ReplaceFileAtomically(o.jsonPath, text);
    return true;
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: summary: " << error.what() << '\n';
    return false;
  }
}

// Draws the run's chart; false (after saying why, with the file) when it cannot be written.
bool WritePlot(const StressOptions& o, const RunController& controller) {
  if (o.plotPath.empty()) return true;
  const std::string error = PlotRunToPng(controller.Record(), o.plotPath);
  if (error.empty()) return true;
  std::cerr << "kvstress: plot: " << error << '\n';
  return false;
}

// A chart whose folder is missing or read-only is found out before the run, not after hours
// of it; anything else that stops the writing (a full disk) is told at the end.
std::optional<std::string> PlotFolderProblem(const StressOptions& o) {
  if (o.plotPath.empty()) return std::nullopt;
  const std::string folder = std::filesystem::path(o.plotPath).parent_path().string();
  if (platform::FolderWritable(folder.empty() ? "." : folder)) return std::nullopt;
  return "plot: cannot write \"" + o.plotPath + "\": its folder is missing or not writable";
}

// Says once why the sensors cannot be read; the status line then shows "no sensors".
void TellWhyNoSensors(const StressOptions& o, const RunController& controller) {
  if (!o.quiet && !controller.SensorsUnavailable().empty())
    std::cerr << "kvstress: no sensors: " << controller.SensorsUnavailable() << '\n';
}

// A certificate for a normal run that reached its duration with no fault; otherwise why not.
void WriteCertificateIfEarned(const StressOptions& o, const StressReport& report, const RunSnapshot& snapshot) {
  if (o.certificatePath.empty()) return;
  if (!report.certificatePossible) {
    const char* why = report.result == StressResult::Fault         ? "the run faulted"
                      : report.result == StressResult::TimingError ? "the run had a timing error"
                      : report.result == StressResult::Interrupted ? "the run was interrupted before its duration"
                                                                   : "the clock jumped during the run";
    std::cerr << "kvstress: no certificate written: " << why << '\n';
    return;
  }
  try {
    WriteStressCertificate(o.certificatePath, snapshot.testedTime, o.fields);
    std::cerr << "kvstress: certificate written to " << o.certificatePath << '\n';
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: certificate: " << error.what() << '\n';
  }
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
  WriteMetrics(o, report, elapsed);
  (void)WriteSummary(o, report);
  (void)WritePlot(o, controller);
  std::cerr << "\nkvstress: left at once on a second interrupt\n";
  const bool faulted = report.result == StressResult::Fault || report.result == StressResult::TimingError;
  std::_Exit(ExitStatus(ExitCodeOfRun(faulted, true)));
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

int Run(const StressOptions& o) {
  if (UsesDisks(o) && !AnyWritableFixedDrive(platform::DriveTable()))
    return Fail("no fixed drive with a writable root folder for the disk tests (peripherals, cache); "
                "see kvstress --drives, or aim them with KELVARA_DRIVES");
  SetResultChecking(o.verify);

  if (const auto problem = PlotFolderProblem(o)) return Fail(*problem);

  StressReport report(TestNames(o));
  report.machine = MachineFacts();
  report.options = OptionsJson(o);

  if (!o.metricsPath.empty()) {
    try {
      platform::ReplaceFileAtomically(o.metricsPath, MetricsText(report, 0));
    } catch (const platform::FileError& error) {
      return Fail("metrics: " + std::string(error.what()));
    }
  }

  const std::string journalPath = DefaultJournalPath();
  if (const auto interrupted = FindInterruptedRun(journalPath)) {
    for (const std::string& line : InterruptedRunLines(*interrupted)) std::cerr << line << '\n';
    report.previousRunInterrupted = InterruptedRunJson(*interrupted);
  }
  TJournal journal(journalPath, [](const std::string& message) { std::cerr << "kvstress: " << message << '\n'; });

  StopRequests stops;
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  RunController* controllerToLeave = nullptr;  // set once the controller exists
  CommandLineThread thread([&] {
    stops.Take();
    if (stops.interrupts < 2 || !controllerToLeave) return;
    RunController& controller = *std::exchange(controllerToLeave, nullptr);  // Exit serves events too
    LeaveAtOnce(controller, o, report, elapsed());
  });
  StressFrontEnd frontEnd(o, report);
  RunController controller(thread, frontEnd, RealWorkers(), ControllerOptions(o));
  controllerToLeave = &controller;
  TRunJournal runJournal(journal, [&report] { return report.machine; }, kVersion);
  runJournal.SetSensors([&controller] { return controller.SensorsJson(); });
  controller.AddListener(runJournal);

  report.start = platform::UtcNowIso8601();
  controller.PressStart(ControllerMode(o.mode));
  TellWhyNoSensors(o, controller);
  int stopsHandled = 0;
  bool durationReached = false, interrupted = false;
  Clock::time_point nextBeat = start + kHeartbeat, nextMetrics = start + kMetricsInterval;
  while (!frontEnd.RunOver()) {
    thread.ServeFor(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::clamp<Clock::duration>(nextBeat - Clock::now(), Clock::duration::zero(), kLongestWait)));
    thread.ServeEvents();
    if (Clock::now() >= nextBeat) {
      controller.Tick();
      nextBeat += kHeartbeat;
    }
    if (!o.metricsPath.empty() && Clock::now() >= nextMetrics) {
      report.sensors = controller.SensorSummary();
      WriteMetrics(o, report, elapsed());
      nextMetrics += kMetricsInterval;
    }
    frontEnd.ShowStatus(elapsed(), controller);
    stops.Take();
    if (stops.count > stopsHandled) {
      stopsHandled = stops.count;
      interrupted = interrupted || !durationReached;
      controller.Stop();
    }
    if (o.duration && !durationReached && Clock::now() - start >= *o.duration) {
      durationReached = true;
      controller.Stop();
    }
  }
  frontEnd.ClearStatus();

  const bool faulted = report.result == StressResult::Fault || report.result == StressResult::TimingError;
  // A run is complete when its duration passed, or when troubleshooting went through its steps.
  if (!faulted) report.result = interrupted ? StressResult::Interrupted : StressResult::Stable;
  report.certificatePossible = o.mode == StressMode::Normal && report.result == StressResult::Stable &&
                               frontEnd.Snapshot().certificateAllowed;
  report.end = platform::UtcNowIso8601();
  if (faulted && o.mode == StressMode::Troubleshoot && !report.Faults().empty())
    std::cerr << "kvstress: the " << TestOfModule(report.Faults().front().module) << " test faulted\n";

  report.sensors = controller.SensorSummary();
  WriteMetrics(o, report, elapsed());
  WriteCertificateIfEarned(o, report, frontEnd.Snapshot());
  const bool summaryWritten = WriteSummary(o, report);
  const bool plotWritten = WritePlot(o, controller);
  return ExitStatus(ExitCodeOfRun(faulted, summaryWritten && plotWritten));
}

}  // namespace

int RunStress(int argc, const char* const* argv) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.options) {
    (parsed.messageIsError ? std::cerr : std::cout) << parsed.message << (parsed.messageIsError ? "\n" : "");
    return parsed.exitStatus;
  }
  const StressOptions& o = *parsed.options;
  if (o.drives) {
    for (const std::string& line : DriveReportLines(platform::DriveTable())) std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  try {
    return o.selfTest ? RunSelfTestMatrix() : Run(o);
  } catch (const std::exception& error) {  // no thread left for the workers, for one
    return Fail(std::string("cannot run: ") + error.what());
  }
}
