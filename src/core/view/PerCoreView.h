#pragma once
// What the window "逐核测试" (one core at a time) shows, computed without a toolkit: its captions
// and legend, the tests it offers, the plan its settings describe or why they describe none, the
// plan's time, the CPU x test table as the steps end, the verdict and which of its commands are
// allowed. The Qt window and the Win32 window draw these; the run itself is percore::RunPerCore.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Topology.h"
#include "core/platform/Translatable.h"
#include "core/run/PerCore.h"
#include "core/view/ResultsView.h"

struct TestEntry;

namespace view {

struct PerCoreCaptions {
  std::string title;
  std::string cpuListLabel, cpuListPlaceholder;  // the CPU list: empty for one CPU per physical core
  std::string stepLabel, stepSuffix;             // each step's seconds
  std::string cyclesLabel, testsLabel;
  std::string legend;  // what the table's cells say
  std::string start, stop, close;
};
PerCoreCaptions PerCoreCaptionsIn(const Language& language);

// The tests per-core runs offer, in the test table's order, each a check box ticked at first.
struct PerCoreTestChoice {
  const TestEntry* test;
  std::string caption;  // as the main window names the test
};
std::vector<PerCoreTestChoice> PerCoreTestChoices(const Language& language);

// A CPU as the window names it ("CPU 0 (核心 0)", "CPU 5 (能效核 2)", "CPU 7 (离线)").
std::string CpuCaption(const percore::CpuNameParts& parts, const Language& language);
// Why a CPU list cannot be used, in the window's words.
std::string CpuListText(const percore::CpuListError& error, const Language& language);
// "1:02:05" (hours, minutes, seconds); a negative duration is 0:00:00.
std::string DurationText(std::chrono::seconds duration);

struct PerCoreSettings {
  std::string cpuList;             // as typed; blanks around it do not count
  std::vector<std::string> tests;  // the readable names of the tests ticked
  int cycles = 1;
  std::chrono::seconds stepTime{60};
};
// The plan the settings describe on this machine's topology (read now), or why they describe none.
struct PerCorePlan {
  std::optional<percore::Plan> plan;
  platform::Topology topology;  // as read; empty when it could not be read
  std::string why;              // empty when there is a plan
};
PerCorePlan PlanOfSettings(const PerCoreSettings& settings, const Language& language);

// The plan's total ("计划: 3 步, 共 0:30:00"), and while it runs the time its steps still take:
// the steps not begun and what is left of the one that runs ("..., 剩余 0:29:15"). Empty for a
// plan of no steps.
struct PerCoreProgress {
  int stepsDone = 0;
  std::chrono::seconds inStep{0};  // since the step that runs began
};
std::string PlanTimeText(const percore::Plan& plan, std::optional<PerCoreProgress> running, const Language& language);

// The table: a row per CPU, a column per test, each cell "passes/faults" once its step ran (in
// the first round the steps run CPU by CPU, test by test), a dash before; a cell with a fault is
// an alarm. Before the first step: percore::ResultBeforeFirstStep.
TableView PerCoreTableOf(const percore::Result& result, int stepsDone, const platform::Topology& topology,
                         const Language& language);

// The verdict line while the run goes, after Stop, and at its end ("可疑核心: CPU 3 (核心 1)",
// "可疑核心: 无 (已停止)").
std::string PerCoreTestingText(const Language& language);
std::string PerCoreStoppingText(const Language& language);
std::string PerCoreVerdict(const percore::Result& result, const platform::Topology& topology, const Language& language);

// Start while no run goes on here and the main window's run allows it; Stop while a run goes on
// that was not told to stop.
struct PerCoreCommands {
  bool startEnabled;
  bool stopEnabled;
  bool operator==(const PerCoreCommands&) const = default;
};
PerCoreCommands PerCoreCommandsOf(bool startAllowed, bool running, bool stopAsked);

}  // namespace view
