/*
 * Keeps a journal of each run from the controller's snapshots. TRunJournal listens to the
 * controller: it opens a journal entry when the phase leaves Idle, writes progress at most once
 * per kProgressInterval, writes faults and workers not stopped, and closes the entry on Idle or
 * Closing. JournalKeeping owns the journal and its keeper, hooks the keeper to a controller and
 * closes a run that an earlier process left open.
 */
#include "core/run/RunJournal.h"

#include <algorithm>

#include "core/run/RunController.h"
#include "core/workers/TestTable.h"

namespace {

// Scores that arrive in Starting, Halted or Stopping are not counted as passes.
bool TestsGoOn(RunPhase phase) { return phase == RunPhase::Running || phase == RunPhase::Troubleshooting; }

}  // namespace

const char* RunModeName(RunMode mode) {
  switch (mode) {
    case RunMode::Heat: return "heat";
    case RunMode::Troubleshoot: return "troubleshoot";
    default: return "normal";
  }
}

TRunJournal::TRunJournal(TJournal& journal, std::function<nlohmann::json()> machine, std::string version,
                         Clock clock)
    : journal_(journal), machine_(std::move(machine)), version_(std::move(version)), clock_(std::move(clock)) {}

TRunJournal::~TRunJournal() {
  if (!inRun_) return;
  // Cleared so that Progress below never calls the sensor source.
  sensors_ = nullptr;  // what gives the sensors may be gone already
  // A run still open here had no Idle or Closing phase, so an unfaulted "stopped" result is
  // written as "error".
  journal_.End(result_ == std::string("stopped") ? "error" : result_, Progress());
}

void TRunJournal::StateChanged(const RunSnapshot& snapshot) {
  const bool active = snapshot.phase != RunPhase::Idle && snapshot.phase != RunPhase::Closing;
  counting_ = TestsGoOn(snapshot.phase);
  if (!inRun_ && active) {
    inRun_ = true;
    // Stays "stopped" unless a fault or a worker that did not stop changes it.
    result_ = "stopped";
    started_ = lastProgress_ = clock_();
    for (std::size_t i = 0; i < tests_.size(); ++i) {
      tests_[i] = {TestOfStep(int(i) + 1).name, 0, 0, std::nullopt};
      scores_[i] = stats::ThinnedSample();
    }
    journal_.Start(RunModeName(snapshot.mode), version_, machine_ ? machine_() : nlohmann::json::object());
    return;
  }
  if (!inRun_) return;
  if (!active) {
    inRun_ = false;
    // Closing without any fault ends the run as "exit"; Idle keeps "stopped" or the fault's
    // result.
    journal_.End(snapshot.phase == RunPhase::Closing && result_ == std::string("stopped") ? "exit" : result_,
                 Progress());
    return;
  }
  // Progress is checked only when a snapshot arrives, so a quiet run writes none.
  if (clock_() - lastProgress_ >= kProgressInterval) {
    lastProgress_ = clock_();
    journal_.Progress(Progress());
  }
}

void TRunJournal::ScoreChanged(int step, const std::string&, double value) {
  // Steps run from 1 to LastStep and are stored at index step - 1.
  if (!counting_ || step < 1 || step > LastStep) return;
  TestProgress& test = tests_[std::size_t(step - 1)];
  ++test.passes;
  test.score = value;
  scores_[std::size_t(step - 1)].Add(test.score);
}

void TRunJournal::FaultReported(const RunFault& fault) {
  result_ = RunFaultResultName(fault.kind);
  journal_.Fault(fault.moduleName, fault.errorText, ElapsedSeconds(), sensors_ ? sensors_() : nullptr,
                 fault.triage ? sweep::ToJson(*fault.triage) : nullptr);
}

void TRunJournal::WorkersNotStopped(const std::vector<std::string>& modules) {
  // A timing result takes precedence; any other result becomes the worker result.
  if (result_ != std::string(RunFaultResultName(RunFaultKind::Timing))) result_ = RunFaultResultName(RunFaultKind::Worker);
  std::string names;
  // The names are joined with ", ", and an empty list is written as "?".
  for (const std::string& module : modules) names += (names.empty() ? "" : ", ") + module;
  journal_.Fault(names.empty() ? "?" : names, "not stopped", ElapsedSeconds(), sensors_ ? sensors_() : nullptr);
}

RunProgress TRunJournal::Progress() const {
  RunProgress progress{ElapsedSeconds(), {}, sensors_ ? sensors_() : nullptr};
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    // Tests with no pass are left out, and each remaining test's median comes from its thinned
    // sample.
    if (tests_[i].passes == 0) continue;
    progress.tests.push_back(tests_[i]);
    progress.tests.back().median = stats::Median(scores_[i].Values());
  }
  return progress;
}

double TRunJournal::ElapsedSeconds() const {
  return std::chrono::duration<double>(clock_() - started_).count();
}

JournalKeeping::JournalKeeping(std::function<nlohmann::json()> machine, std::string version,
                               TJournal::ErrorSink reportError, std::string path)
    : journal_(std::move(path), std::move(reportError)), keeper_(journal_, std::move(machine), std::move(version)) {}

void JournalKeeping::Keep(RunController& controller) {
  // The lambda holds the controller by reference, so the controller must outlive any call to the
  // sensor source.
  keeper_.SetSensors([&controller] { return controller.SensorsJson(); });
  controller.AddListener(keeper_);
}

void JournalKeeping::TellInterruptedRun(const std::function<void(const InterruptedRun&)>& tell) {
  const auto interrupted = FindInterruptedRun(journal_.Path());
  if (!interrupted) return;
  // The interrupted run is reported before the journal marks it ended.
  tell(*interrupted);
  journal_.EndInterrupted(*interrupted);
}
