// The supervisor never waits on a worker: the real workers under the real controller, on a thread
// without an event loop as kvstress runs them, with faults landing where a misbehaving machine
// puts them (in the report path, inside the C library, a worker that hangs or never stops).

#include <atomic>
#include <chrono>
#include <functional>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/FaultRaisers.h"
#include "core/platform/Files.h"
#include "core/run/EnglishText.h"
#include "core/run/RunController.h"
#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

class Recorder : public RunListener {
 public:
  std::map<int, std::vector<std::string>> scores;  // every score text but the reset to "0"
  std::vector<RunFault> faults;
  std::vector<std::string> notStopped;
  std::vector<std::string> console;
  RunSnapshot state;
  bool started = false;

  void ScoreChanged(int step, const std::string& text, double) override {
    if (text != "0") scores[step].push_back(text);
  }
  void StateChanged(const RunSnapshot& snapshot) override {
    state = snapshot;
    started = started || snapshot.phase != RunPhase::Idle;
  }
  void FaultReported(const RunFault& fault) override { faults.push_back(fault); }
  void WorkersNotStopped(const std::vector<std::string>& modules) override { notStopped = modules; }
  void ConsoleLine(const std::string& line) override { console.push_back(line); }
  bool Over() const { return started && state.phase == RunPhase::Idle; }
};

// A worker that ignores TestHalted until the test lets it go: a wedged thread.
std::atomic<bool> letWedgedGo{false};
void WedgeUntilLetGo() {
  while (!letWedgedGo.load()) std::this_thread::yield();
}

class SupervisorTest : public testing::Test {
 protected:
  void SetUp() override {
    AimDrivesAt(dir_);
    platform::OverrideProgramFolder(dir_.Sub("program").string());
    letWedgedGo = false;
  }
  void TearDown() override {
    letWedgedGo = true;
    ClearInjectedFaults();
    EXPECT_TRUE(WaitForWorkerThreads(60s));
    platform::OverrideProgramFolder("");
  }

  void Make(RunOptions options) {
    run_.emplace(thread_, recorder, RealWorkers(), std::move(options));
  }
  RunController& Run() { return *run_; }

  // Serves the reports and beats the heart as kvstress does until until() holds; false after a
  // minute without it.
  bool ServeUntil(const std::function<bool()>& until) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!until()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Run().ServeFor(100ms);
      Run().Tick();
    }
    return true;
  }

  Recorder recorder;

 private:
  TempDir dir_;
  ReportsOnlyThread thread_;
  std::optional<RunController> run_;
};

// A fault where the report's hand-over once held a lock: the run ends as that worker's fault,
// with what the hardware did, and nothing is left held: the next run reports as ever.
TEST_F(SupervisorTest, AFaultInsideAReportEndsTheRunAsThatWorkersFaultAndHoldsNothing) {
  Make({.tests = {6}});
  InjectFault("TPrime", &faults::NullWrite, FaultSite::Reporting);
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.Over(); }));
  ASSERT_EQ(recorder.faults.size(), 1u);
  EXPECT_EQ(recorder.faults[0].moduleName, "TPrime");
  EXPECT_EQ(recorder.faults[0].kind, RunFaultKind::Worker);
  EXPECT_EQ(recorder.faults[0].cause.rfind("Access violation at address ", 0), 0u) << recorder.faults[0].cause;
  EXPECT_FALSE(recorder.state.certificateAllowed);

  recorder = Recorder();
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.scores[6].size() >= 3; }));
  Run().Stop();
  EXPECT_TRUE(recorder.faults.empty());
  EXPECT_EQ(recorder.state.phase, RunPhase::Idle);
}

// A fault inside a C library routine that a worker called, and one in the worker's own code,
// whose function the fault block names where the program's symbols tell it.
TEST_F(SupervisorTest, AFaultInsideTheCLibraryOrAPassNamesTheWorkerAndWhereItHappened) {
  Make({.tests = {3, 6}});
  InjectFault("TQuickSort", &faults::LibraryNullWrite);
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.Over(); }));
  ASSERT_EQ(recorder.faults.size(), 1u);
  EXPECT_EQ(recorder.faults[0].moduleName, "TQuickSort");
  EXPECT_NE(recorder.faults[0].cause.find("Write of address 0000000000000010"), std::string::npos)
      << recorder.faults[0].cause;

  recorder = Recorder();
  InjectFault("TPrime", &faults::NullWrite);
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.Over(); }));
  ASSERT_EQ(recorder.faults.size(), 1u);
  EXPECT_EQ(recorder.faults[0].moduleName, "TPrime");
#ifndef _WIN32  // Windows programs carry no symbol table that the program reads
  EXPECT_NE(recorder.faults[0].cause.find(" in faults::NullWrite()"), std::string::npos) << recorder.faults[0].cause;
#endif
  const auto caused = std::find_if(recorder.console.begin(), recorder.console.end(),
                                   [](const std::string& line) { return line.starts_with(" Error caused by: "); });
  EXPECT_NE(caused, recorder.console.end()) << "the fault block says where";
}

// A worker that stops making progress is a fault of its own kind, found by the heartbeat.
TEST_F(SupervisorTest, AWorkerWithoutProgressForTheHangTimeIsHung) {
  Make({.tests = {6}, .hangTimeout = 300ms});
  InjectFault("TPrime", &HangUntilHalted);
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.Over(); }));
  ASSERT_EQ(recorder.faults.size(), 1u);
  EXPECT_EQ(recorder.faults[0].moduleName, "TPrime");
  EXPECT_EQ(recorder.faults[0].kind, RunFaultKind::Hung);
  EXPECT_EQ(recorder.faults[0].errorText.rfind("no pass for ", 0), 0u) << recorder.faults[0].errorText;
  EXPECT_TRUE(recorder.notStopped.empty()) << "a hung worker that leaves when halted drains";
}

// The default hang time waits for the slowest pass of the test: a healthy run never looks hung.
TEST_F(SupervisorTest, ByDefaultAHealthyRunIsNeverHung) {
  Make({.tests = {3, 6}, .copies = 2});
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.scores[3].size() >= 6 && recorder.scores[6].size() >= 6; }));
  Run().Stop();
  EXPECT_TRUE(recorder.faults.empty());
}

// Stop drains for its limit, then names the workers that did not stop and ends the run without
// them: no certificate, and the next run is not theirs.
// The drain limit leaves a working pass time to end however busy the machine (a quick sort's pass
// that a loaded machine stretches past it would be named too).
TEST_F(SupervisorTest, StopNamesTheWorkersThatDoNotStopAndEndsTheRunWithoutThem) {
  Make({.tests = {3, 6}, .drainLimit = 1500ms});
  InjectFault("TPrime", &WedgeUntilLetGo);
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.scores[3].size() >= 2; }));
  const auto before = std::chrono::steady_clock::now();
  Run().Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_EQ(recorder.state.phase, RunPhase::Idle);
  EXPECT_EQ(recorder.notStopped, std::vector<std::string>{"TPrime"});
  EXPECT_EQ(Run().NotStopped(), std::vector<std::string>{"TPrime"});
  EXPECT_FALSE(recorder.state.certificateAllowed);
  // Written in Chinese, in English where a front end shows it so.
  const auto notStopped = std::find(recorder.console.begin(), recorder.console.end(), "1.5 秒后仍未停止: TPrime");
  ASSERT_NE(notStopped, recorder.console.end());
  EXPECT_EQ(EnglishConsoleLine(*notStopped), "Not stopped after 1.5 s: TPrime");
  EXPECT_EQ(RunningThreads, 0);

  // The wedged worker comes back during the next run: its report is not counted there.
  recorder = Recorder();
  Run().PressStart(RunMode::Normal);
  letWedgedGo = true;
  ASSERT_TRUE(ServeUntil([&] { return recorder.scores[6].size() >= 2 && recorder.scores[3].size() >= 2; }));
  Run().Stop();
  EXPECT_TRUE(recorder.notStopped.empty());
  EXPECT_EQ(RunningThreads, 0) << "no report of the earlier run was counted in this one";
}

// After a fault the run is halted; a worker that does not stop cannot keep it from its end: the
// heartbeat finishes it after the drain limit, so a window stays usable.
TEST_F(SupervisorTest, AHaltedRunEndsAtTheHeartbeatAfterTheDrainLimitWhateverTheWorkersDo) {
  Make({.tests = {3, 6}, .drainLimit = 1500ms});
  InjectFault("TPrime", &WedgeUntilLetGo);
  InjectFault("TQuickSort", &faults::NullWrite);
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] { return recorder.Over(); }));
  ASSERT_EQ(recorder.faults.size(), 1u);
  EXPECT_EQ(recorder.faults[0].moduleName, "TQuickSort");
  EXPECT_EQ(recorder.notStopped, std::vector<std::string>{"TPrime"});
}

// Several chains of a test at once: each report carries its own pass's result, never another
// chain's reset of it (-1) or a sum made of one.
TEST_F(SupervisorTest, EveryChainReportsItsOwnPasssResult) {
  Make({.tests = {4, 5, 6}, .copies = 4});
  Run().PressStart(RunMode::Normal);
  ASSERT_TRUE(ServeUntil([&] {
    return recorder.scores[4].size() >= 8 && recorder.scores[5].size() >= 20 && recorder.scores[6].size() >= 20;
  }));
  Run().Stop();
  for (const int step : {4, 5, 6})
    for (const std::string& text : recorder.scores[step])
      EXPECT_GT(std::stod(text), 1.0) << TestOfStep(step).name << " reported " << text;
}

}  // namespace
