#pragma once
// The values a run controller shares with its front ends: modes, phases, options, the
// snapshot a front end renders, and the two interfaces a front end implements.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Devices.h"
#include "core/platform/KernelLog.h"
#include "core/sweep/Triage.h"
#include "core/workers/DriveWrites.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"

class TThread;

enum class RunMode { Normal, Heat, Troubleshoot };

// The run's state table. Every change goes through RunController::SetPhase.
//   Idle            no run; Start allowed. Testing is halted.
//   Starting        a press of Start or Next is starting its workers.
//   Running         a normal or heat run; its chains go on.
//   Troubleshooting one test runs alone; Next moves to the following test.
//   Halted          a fault stopped testing; the workers drain, then the run is Idle.
//   Stopping        the user pressed Stop (or troubleshooting ended); the workers drain.
//   Closing         Exit: the workers get a short time to leave, then the files are swept.
enum class RunPhase { Idle, Starting, Running, Troubleshooting, Halted, Stopping, Closing };
inline constexpr std::array<std::string_view, 7> RunPhaseNames = {
    "Idle", "Starting", "Running", "Troubleshooting", "Halted", "Stopping", "Closing"};
static_assert(RunPhaseNames.size() == std::size_t(RunPhase::Closing) + 1,
              "one name for every phase");
inline std::string_view PhaseName(RunPhase phase) { return RunPhaseNames[std::size_t(phase)]; }

// What the status line says; the window shows it in its own words.
enum class RunStatus { Waiting, Starting, Testing, HeatLoad, Troubleshooting, Stopping, Closing };

// Worker: an exception of a worker, or the hardware's error counters; WrongResult: a checked
// result that differs from its known answer; Hung: a worker that made no progress for the hang time.
enum class RunFaultKind { Worker, Environment, Timing, Hung, WrongResult };

// The kind as the summary names it: "fault", "environment-error", "timing-error", "hung",
// "wrong-result".
inline const char* RunFaultKindName(RunFaultKind kind) {
  switch (kind) {
    case RunFaultKind::Environment: return "environment-error";
    case RunFaultKind::Timing: return "timing-error";
    case RunFaultKind::Hung: return "hung";
    case RunFaultKind::WrongResult: return "wrong-result";
    default: return "fault";
  }
}

struct RunFault {
  RunFaultKind kind;
  std::string moduleName;  // "TPrime", "Timer"
  std::string errorText;   // "Exception", "Timing error"
  std::string cause = {};  // what a hardware fault did and where ("Access violation at ..."), when known
  // A wrong result's confirmation by replays on the CPU where it failed and on another, when
  // its test can replay a pass.
  std::optional<sweep::Triage> triage = {};
};

// The result a fault of this kind gives its run, as the journal and kvstress's summary name it.
// An error of the environment is never the machine's fault.
inline const char* RunFaultResultName(RunFaultKind kind) {
  switch (kind) {
    case RunFaultKind::Environment: return "environment-error";
    case RunFaultKind::Timing: return "timing-error";
    default: return "fault";
  }
}

// What a run runs. The defaults are the window's: the six tests, one chain each, two heat
// threads, troubleshooting steps moved on by the user.
struct RunOptions {
  // The steps (1..10) of the tests to run; a normal run starts them in its own order.
  std::vector<int> tests = {1, 2, 3, 4, 5, 6};
  // Chains of each test in normal and troubleshooting runs.
  int copies = 1;
  // Chains of the memory test, one per CPU of its working set; 0: as many as copies.
  int memoryChains = 0;
  // Threads of a heat run.
  int heatThreads = 2;
  // Seconds each troubleshooting step runs before the next one follows; 0: until Next.
  int troubleshootStepSeconds = 0;
  // Where the run's sensors are read (the sysfs mount; tests give fake trees).
  std::string sysfsRoot = platform::SysfsRoot();
  // How often the memory error counters are read while the run goes on (also at its start and
  // end); a rise halts the run as a worker's fault does, unless haltOnHardwareErrors is false,
  // when the rises are only kept for the front end to report.
  // The machine checks of the kernel log (where it can be read) are read at the same times: a
  // record written during the run counts the same way.
  std::chrono::milliseconds hardwareErrorInterval = std::chrono::minutes(1);
  bool haltOnHardwareErrors = true;
  // Where the kernel log is read for machine checks (tests give a fake log).
  std::string kernelLogPath = platform::KernelLogPath();
  // A worker that shows no progress for this long is a fault of its own ("hung"): none set, the
  // larger of a minute and 20 times the slowest pass of its test so far; zero turns it off.
  std::optional<std::chrono::milliseconds> hangTimeout;
  // How long Stop and the end of a halted run wait for the workers to drain before they name
  // the ones that did not stop and finish the run without them.
  std::chrono::milliseconds drainLimit = std::chrono::seconds(10);
};

// The whole state a front end shows, as one value.
struct RunSnapshot {
  RunPhase phase = RunPhase::Idle;
  RunMode mode = RunMode::Normal;  // of the current or last run
  int step = 0;                    // troubleshooting step (1..10) of the current run, 0 otherwise
  std::int32_t threads = 0;        // worker threads running, never below 0
  std::string elapsed;             // the elapsed time of the current or last run
  RunStatus status = RunStatus::Waiting;
  // The commands that are allowed now.
  bool startEnabled = true;
  bool startIsNext = false;  // the start button moves to the next troubleshooting step
  bool stopEnabled = false;
  bool modesEnabled = true;
  bool menusEnabled = true;
  // A certificate may be written, for the run whose tested time is testedTime: the last
  // normal run that the user stopped with no fault and no timing anomaly, when no run has
  // been started since.
  bool certificateAllowed = false;
  std::string testedTime;

  bool operator==(const RunSnapshot&) const = default;
};

// What the controller tells its front end; every call comes on the front end's thread.
class RunListener {
 public:
  virtual ~RunListener() = default;
  // A new run clears the console; the banner lines follow as ConsoleLine calls.
  virtual void ConsoleCleared() {}
  virtual void ConsoleLine(const std::string& line) { (void)line; }
  // A test's score changed: the text shown ("0" when a run ends) and the number it shows; step is
  // the test's step (1..LastStep).
  virtual void ScoreChanged(int step, const std::string& text, double value) { (void)step, (void)text, (void)value; }
  virtual void StateChanged(const RunSnapshot& snapshot) { (void)snapshot; }
  // The first fault of a run; its block follows as console lines. A wrong result that is
  // confirmed comes once its replays are over, with triage, and its line follows the block.
  virtual void FaultReported(const RunFault& fault) { (void)fault; }
  // Workers that did not stop within the drain limit, by class (each once); the run finished
  // without them. Its line follows on the console.
  virtual void WorkersNotStopped(const std::vector<std::string>& modules) { (void)modules; }
  // The drives the run's tests tried to write and never could, in letter order, as the run ends;
  // when they wrote none at all, a fault of the environment follows.
  virtual void DrivesNotWritten(const std::vector<workers::UnwrittenDrive>& drives) { (void)drives; }
  // The front end should show the current state at once, not later.
  virtual void PaintNow() {}
};

// The front end's thread, on which the controller runs: the window's or a command line's. The
// workers' reports reach that thread through the controller's wake event (RunController::
// WakeHandle, ServeFor), never through the front end.
class RunThread {
 public:
  virtual ~RunThread() = default;
  // Serves what waits on the front end's thread (user input, the window's events) and returns.
  virtual void ServeEvents() = 0;
};

// The thread of a front end that has no events of its own (a per-core step, a test): it serves
// only the workers' reports, through RunController::ServeFor.
class ReportsOnlyThread final : public RunThread {
 public:
  void ServeEvents() override {}
};

// Starts the workers of a run; tests give fake ones. A worker that cannot be started throws.
struct WorkerFactory {
  // A new worker of the test of a step (1..10), running.
  std::function<std::shared_ptr<TThread>(int step)> startTest;
  // A new heat-load worker, running.
  std::function<std::shared_ptr<TThread>()> startHeat;
  // One replay of a checked pass of the test of a step (TestEntry::replay with the run's setup)
  // on the calling thread: true when its result is wrong again. Empty: wrong results are not
  // confirmed.
  std::function<bool(int step, std::uint64_t seed)> replayTest = {};
};

// The real workers: each test's row creates them with setup (TestTable.h).
WorkerFactory RealWorkers(ExtraTestSetup setup = {});
