#pragma once
// The run controller's journal keeper: a listener that writes the start record, a progress
// record every 10 s, each fault and the end record of every run to a TJournal. The window and
// kvstress both add it to their controller.

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/run/Journal.h"
#include "core/run/Run.h"
#include "core/run/Statistics.h"
#include "core/workers/TestTable.h"

class TRunJournal : public RunListener {
 public:
  static constexpr std::chrono::seconds kProgressInterval{10};
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // machine: the machine summary of the start records, asked for at each start.
  TRunJournal(TJournal& journal, std::function<nlohmann::json()> machine, std::string version,
              Clock clock = std::chrono::steady_clock::now);
  // A run still going when its keeper goes (the program leaves it on an error of its own) gets
  // its end record all the same, with result "error" unless a fault gave it one, and without
  // sensors.
  ~TRunJournal() override;

  // The latest sensor sample as its records carry it (see sensors::ToJson); without one they
  // carry none.
  void SetSensors(std::function<nlohmann::json()> sensors) { sensors_ = std::move(sensors); }

  void StateChanged(const RunSnapshot& snapshot) override;
  void ScoreChanged(int step, const std::string& text, double value) override;
  void FaultReported(const RunFault& fault) override;
  // Workers that did not stop: the run ends as a fault (unless a timing fault ended it), and the
  // journal says which.
  void WorkersNotStopped(const std::vector<std::string>& modules) override;

  // The state the journal's progress records carry, for the front ends' own use.
  RunProgress Progress() const;

 private:
  double ElapsedSeconds() const;

  TJournal& journal_;
  std::function<nlohmann::json()> machine_;
  std::string version_;
  Clock clock_;
  std::function<nlohmann::json()> sensors_;
  bool inRun_ = false;
  bool counting_ = false;  // scores count while the run's tests go on, not the reset to "0"
  const char* result_ = "stopped";
  std::chrono::steady_clock::time_point started_{}, lastProgress_{};
  std::array<TestProgress, LastStep> tests_{};  // by step - 1; a test with no pass is left out
  std::array<stats::ThinnedSample, LastStep> scores_;  // for each test's median
};

class RunController;

// The journal as a front end keeps it: the file, which tells reportError once when it cannot be
// written, and its keeper for the front end's controllers. The window and kvstress keep one each.
class JournalKeeping {
 public:
  // machine and version: the start records' (see TRunJournal).
  JournalKeeping(std::function<nlohmann::json()> machine, std::string version, TJournal::ErrorSink reportError,
                 std::string path = DefaultJournalPath());

  // Journals the runs of controller, with its sensor samples.
  void Keep(RunController& controller);
  // The keeper alone, for controllers whose sensors the records leave out (a per-core run's steps).
  RunListener& Keeper() { return keeper_; }

  // When the journal's last run never ended (a crash, a power loss): tell shows it to the user,
  // then the journal ends it, so that it is told once.
  void TellInterruptedRun(const std::function<void(const InterruptedRun&)>& tell);

 private:
  TJournal journal_;
  TRunJournal keeper_;
};

// The journal's name of a run mode: "normal", "heat", "troubleshoot".
const char* RunModeName(RunMode mode);
