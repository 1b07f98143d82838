#pragma once
// A kvstress run through one run controller, driven from the main thread until its duration, the
// stop signals or a fault end it, and what a per-core run shares with it: the stop signals, the
// preparation of the tests, the report, the journal and the front end that tallies the passes.

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/kvstress/Plan.h"
#include "cli/kvstress/Report.h"
#include "cli/kvstress/StatusLine.h"
#include "core/platform/TerminationSignals.h"
#include "core/platform/Time.h"
#include "core/run/EnglishText.h"
#include "core/run/RunJournal.h"
#include "core/run/Run.h"
#include "core/run/RunText.h"
#include "core/workers/TestTable.h"

class RunController;

// What keeps a run from starting, found while it is prepared; the reason is told as Fail tells it.
class CannotRun : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// What every run prepares first: a drive for the tests that write to the drives (CannotRun
// without one), the checking of results, and the memory and vector tests' setup, told to the
// user (an EnvironmentError when it cannot be had).
ExtraTestSetup PrepareTests(const StressPlan& plan, std::vector<int> memoryCpus);

// A run's report as it starts: its tests, the machine and the options.
StressReport NewReport(const StressPlan& plan);

// The journal of a run, its errors told on standard error, its start records carrying the
// report's machine.
JournalKeeping KeepJournal(const StressReport& report);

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

  void ScoreChanged(int step, const std::string&, double value) override {
    if (counting_) report_.AddScore(TestOfStep(step).name, value);
  }

  void FaultReported(const RunFault& fault) override {
    report_.AddFault({fault.moduleName, fault.errorText, platform::UtcNowIso8601(), RunFaultKindName(fault.kind),
                      fault.cause, fault.triage ? std::optional(sweep::ToJson(*fault.triage)) : std::nullopt});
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
    if (snapshot.step != snapshot_.step) stepStart_ = std::chrono::steady_clock::now();
    snapshot_ = snapshot;
    counting_ = snapshot.phase == RunPhase::Running || snapshot.phase == RunPhase::Troubleshooting;
    if (snapshot.phase != RunPhase::Idle) started_ = true;
  }

  const RunSnapshot& Snapshot() const { return snapshot_; }
  bool RunOver() const { return started_ && snapshot_.phase == RunPhase::Idle; }

  // The status line of a run that drives its controller on this thread: the times, the
  // troubleshooting step, the sensors and the tests' passes and scores.
  void ShowStatus(double elapsed, const RunController& controller);

 private:
  const StressPlan& plan_;
  const StressOptions& options_;
  StressReport& report_;
  StderrLines& stderr_;
  bool faultsOnly_;
  RunSnapshot snapshot_;
  std::chrono::steady_clock::time_point stepStart_;  // of the troubleshooting step that runs
  bool counting_ = false;
  bool started_ = false;
  bool inFaultBlock_ = false;
};

// Runs the plan through one controller: the run, its outputs and verdict; the exit status.
// Throws CannotRun (or EnvironmentError) when it cannot start.
int RunThroughController(const StressPlan& plan);
