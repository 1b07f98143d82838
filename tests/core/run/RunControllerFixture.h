#pragma once
// The run controller without a window: fake workers that only report when told, and a front end
// that records what it hears and serves queued worker events when the controller serves its
// events. The fixture of the controller's tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/run/Journal.h"
#include "core/run/RunController.h"
#include "core/run/RunJournal.h"
#include "core/run/RunText.h"
#include "core/platform/Drives.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/sensors/FakeKernelLog.h"
#include "core/sensors/FakeSysfs.h"
#include "core/sensors/Summary.h"
#include "support/TempDir.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/Contract.h"
#include "core/workers/Memory.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"

inline constexpr double SecondsPerDay = 86400.0;

// The front end: its thread is the test's thread; what a worker or the user does "meanwhile"
// waits in a queue until the controller serves events.
class FakeFrontEnd : public RunThread, public RunListener {
 public:
  std::vector<std::string> console;
  std::vector<RunFault> faults;
  std::map<int, std::string> scores;
  std::vector<char> drivesNotWritten;
  RunSnapshot state;
  std::deque<std::function<void()>> meanwhile;

  // Serves the events queued so far; those they queue wait for the next call.
  void ServeEvents() override {
    for (std::size_t waiting = meanwhile.size(); waiting > 0; --waiting) {
      const auto event = meanwhile.front();
      meanwhile.pop_front();
      event();
    }
  }
  void ConsoleCleared() override { console.clear(); }
  void ConsoleLine(const std::string& line) override { console.push_back(line); }
  void ScoreChanged(int step, const std::string& text, double) override { scores[step] = text; }
  void StateChanged(const RunSnapshot& snapshot) override { state = snapshot; }
  void FaultReported(const RunFault& fault) override { faults.push_back(fault); }
  void DrivesNotWritten(const std::vector<workers::UnwrittenDrive>& drives) override {
    for (const workers::UnwrittenDrive& drive : drives) drivesNotWritten.push_back(drive.letter);
  }
};

// The fake workers' reports, through the real contract as a worker makes them.
inline void Report(int step, double score = 100.0) {
  ResultCell(step) = score;
  ReportScore(step);
}
inline void HeatWorkerLeaves() { RunningThreads.fetch_sub(1); }

// Console lines with the time stamp of a marker cut off, so that they compare exactly.
inline std::vector<std::string> Unstamped(const std::vector<std::string>& lines) {
  const char* const markers[] = {runtext::NormalStarted,          runtext::NormalEnded,
                                 runtext::HeatStarted,            runtext::HeatEnded,
                                 runtext::TroubleshootingStarted, runtext::TroubleshootingEnded};
  std::vector<std::string> cut;
  for (const std::string& line : lines) {
    std::string shown = line;
    for (const char* marker : markers)
      if (line.starts_with(marker)) shown = std::string(marker) + "<time>";
    cut.push_back(shown);
  }
  return cut;
}

// The commands a snapshot allows, as one word each: start, next, stop, modes, menus, certificate.
inline std::string Allowed(const RunSnapshot& s) {
  std::string words;
  const auto add = [&](bool on, const char* word) {
    if (on) words += words.empty() ? word : std::string(" ") + word;
  };
  add(s.startEnabled && !s.startIsNext, "start");
  add(s.startEnabled && s.startIsNext, "next");
  add(s.stopEnabled, "stop");
  add(s.modesEnabled, "modes");
  add(s.menusEnabled, "menus");
  add(s.certificateAllowed, "certificate");
  return words;
}

class RunControllerTest : public testing::Test {
 public:
  void SetUp() override {
    AimDrivesAt(dir_);
    platform::OverrideProgramFolder(dir_.Sub("program").string());
    RunningThreads = 0;
    const double start = platform::LocalNow();
    SetDateTimeProvider([this, start] { return start + clockSeconds / SecondsPerDay; });
    MakeController({});
  }
  void TearDown() override {
    run.reset();
    SetDateTimeProvider({});
    platform::OverrideProgramFolder("");
  }

  void MakeController(RunOptions options) {
    run.reset();
    WorkerFactory workers{[this](int step) {
                            started.push_back(step);
                            return std::shared_ptr<TThread>();
                          },
                          [this] {
                            ++heatStarted;
                            return std::shared_ptr<TThread>();
                          },
                          replayTest};
    run = std::make_unique<RunController>(front, front, workers, std::move(options));
  }

  // Every running fake worker reports once, the next time the controller serves events.
  void AllReportMeanwhile(const std::vector<int>& steps) {
    for (const int step : steps) front.meanwhile.push_back([step] { Report(step); });
  }

  std::vector<std::string> Console() const { return Unstamped(front.console); }
  RunPhase Phase() const { return front.state.phase; }

  double clockSeconds = 0;
  // The fake tests' replay of a pass, for the controllers made from now on (none: wrong results
  // are told unconfirmed).
  std::function<bool(int step, std::uint64_t seed)> replayTest;
  FakeFrontEnd front;
  std::vector<int> started;
  int heatStarted = 0;
  std::unique_ptr<RunController> run;

 private:
  TempDir dir_;
};

inline const std::vector<std::string> Banner = runtext::Banner();
inline std::vector<std::string> BannerAnd(std::vector<std::string> lines) {
  lines.insert(lines.begin(), Banner.begin(), Banner.end());
  return lines;
}
inline std::string Stamped(const char* marker) { return std::string(marker) + "<time>"; }
