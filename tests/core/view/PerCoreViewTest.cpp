// The window "逐核测试" as the view gives it: its captions, CPUs, errors, plan, table, verdict and
// commands, in both languages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/view/Languages.h"
#include "core/view/PerCoreView.h"
#include "core/workers/TestTable.h"

namespace {

using platform::CoreKind;
using Reason = percore::CpuListError::Reason;

const Language& Chinese() { return view::ChineseLanguage(); }
const Language& English() { return EnglishLanguage(); }

// The offered tests are those flagged perCore in AllTests, and the choices must list them in that
// same order.
TEST(PerCoreView, CaptionsAndTheTestsOffered) {
  const view::PerCoreCaptions chinese = view::PerCoreCaptionsIn(Chinese());
  EXPECT_EQ(chinese.title, "逐核测试");
  EXPECT_EQ(chinese.legend, "每格: 通过次数/故障次数; \u2014 尚未运行; 红色: 有故障");
  EXPECT_EQ(chinese.stepSuffix, " 秒");
  const view::PerCoreCaptions english = view::PerCoreCaptionsIn(English());
  EXPECT_EQ(english.title, "Per-Core Test");
  EXPECT_EQ(english.legend, "Each cell: passes/faults; \u2014 not run yet; red: faulted");
  EXPECT_EQ(english.cpuListPlaceholder, "one per physical core (e.g. 0-3,8)");
  EXPECT_EQ(english.stop, "Stop");

  std::vector<std::string> offered;
  for (const TestEntry& test : AllTests())
    if (test.perCore) offered.push_back(test.name);
  const auto choices = view::PerCoreTestChoices(English());
  ASSERT_EQ(choices.size(), offered.size());
  for (std::size_t i = 0; i < choices.size(); ++i) EXPECT_EQ(choices[i].test->name, offered[i]);
  // Returns an empty caption for a test not offered, so a missing test shows as a mismatch.
  const auto captionOf = [](const std::vector<view::PerCoreTestChoice>& choices, const std::string& test) {
    for (const auto& choice : choices)
      if (choice.test->name == test) return choice.caption;
    return std::string();
  };
  EXPECT_EQ(captionOf(choices, "quicksort"), "Quick sort");
  EXPECT_EQ(captionOf(view::PerCoreTestChoices(Chinese()), "vector"), "向量运算测试");
}

// The parts read as CPU number, online flag, core kind and core number: an offline CPU shows only
// "offline", and the kind picks core, P-core or E-core.
TEST(PerCoreView, CpusAndCpuListErrorsInBothLanguages) {
  const struct {
    percore::CpuNameParts parts;
    const char *english, *chinese;
  } cpus[] = {{{3, true, CoreKind::Uniform, 1}, "CPU 3 (core 1)", "CPU 3 (核心 1)"},
              {{2, true, CoreKind::Performance, 0}, "CPU 2 (P-core 0)", "CPU 2 (性能核 0)"},
              {{5, true, CoreKind::Efficiency, 2}, "CPU 5 (E-core 2)", "CPU 5 (能效核 2)"},
              {{7, false, CoreKind::Uniform, 0}, "CPU 7 (offline)", "CPU 7 (离线)"}};
  for (const auto& c : cpus) {
    EXPECT_EQ(view::CpuCaption(c.parts, English()), c.english);
    EXPECT_EQ(view::CpuCaption(c.parts, Chinese()), c.chinese);
  }
  // Each reason quotes the part of the list it came from; ListedTwice, NoSuchCpu and Offline print
  // it as a bare CPU number.
  const struct {
    Reason reason;
    const char *part, *english, *chinese;
  } errors[] = {
      {Reason::NotACpuNumber, "0-3x", "CPU list: \"0-3x\" is not a CPU number or range such as 0-3",
       "CPU 列表: \"0-3x\" 不是 CPU 编号或范围 (例如 0-3)"},
      {Reason::Backwards, "3-1", "CPU list: the range \"3-1\" runs backwards", "CPU 列表: 范围 \"3-1\" 是倒序的"},
      {Reason::ListedTwice, "2", "CPU list: CPU 2 is listed twice", "CPU 列表: CPU 2 列出了两次"},
      {Reason::NoSuchCpu, "64", "CPU list: this machine has no CPU 64", "CPU 列表: 本机没有 CPU 64"},
      {Reason::Offline, "5", "CPU list: CPU 5 is offline", "CPU 列表: CPU 5 已离线"},
  };
  for (const auto& e : errors) {
    EXPECT_EQ(view::CpuListText(percore::CpuListError(e.reason, e.part), English()), e.english);
    EXPECT_EQ(view::CpuListText(percore::CpuListError(e.reason, e.part), Chinese()), e.chinese);
  }
}

// 3725 s is 1 h, 2 min, 5 s, so "1:02:05"; hours are not wrapped at 24, and a negative duration
// shows as zero.
TEST(PerCoreView, DurationsInHoursMinutesAndSeconds) {
  const std::pair<long long, const char*> durations[] = {
      {0, "0:00:00"}, {59, "0:00:59"}, {600, "0:10:00"}, {3725, "1:02:05"}, {100 * 3600, "100:00:00"}, {-5, "0:00:00"}};
  for (const auto& [seconds, text] : durations) EXPECT_EQ(view::DurationText(std::chrono::seconds(seconds)), text);
}

// The settings on this machine: a plan, or why there is none.
TEST(PerCoreView, ThePlanOfTheSettingsOrWhyNone) {
  // The CPU list " 0 " is read despite its blanks, and two tests over two cycles on one CPU make 1
  // × 2 × 2 = 4 steps.
  view::PerCoreSettings settings{" 0 ", {"vector", "prime"}, 2, std::chrono::seconds(30)};
  const view::PerCorePlan planned = view::PlanOfSettings(settings, Chinese());
  ASSERT_TRUE(planned.plan.has_value()) << planned.why;
  EXPECT_EQ(planned.why, "");
  ASSERT_EQ(planned.plan->cpus.size(), 1u);
  EXPECT_EQ(planned.plan->cpus[0].cpu, 0);
  ASSERT_EQ(planned.plan->tests.size(), 2u);
  EXPECT_STREQ(planned.plan->tests[0]->name, "prime") << "in the test table's order";
  EXPECT_EQ(planned.plan->Steps(), 4);
  EXPECT_FALSE(planned.topology.cpus.empty());

  // With no test chosen there is no plan, only a reason in the language asked for.
  settings.tests.clear();
  EXPECT_EQ(view::PlanOfSettings(settings, Chinese()).why, "没有选择测试");
  EXPECT_FALSE(view::PlanOfSettings(settings, English()).plan.has_value());
  settings.tests = {"vector"};
  settings.cpuList = "3-1";
  EXPECT_EQ(view::PlanOfSettings(settings, English()).why, "CPU list: the range \"3-1\" runs backwards");
  settings.cpuList = "0-99999";
  // Only the prefix is checked, since which CPU number is first missing depends on the machine
  // running the test.
  EXPECT_EQ(view::PlanOfSettings(settings, Chinese()).why.rfind("CPU 列表: 本机没有 CPU ", 0), 0u);
}

// Builds a plan by hand, with CPU entries {cpu, 0, cpu}, quicksort then prime, and the given
// cycles and step time, without reading the machine.
percore::Plan PlanOf(int cpus, int cycles, std::chrono::seconds stepTime) {
  percore::Plan plan;
  for (int cpu = 0; cpu < cpus; ++cpu) plan.cpus.push_back({cpu, 0, cpu});
  plan.tests = {TestNamed("quicksort"), TestNamed("prime")};
  plan.cycles = cycles;
  plan.stepTime = stepTime;
  return plan;
}

// The total before the run; while it runs, the steps not begun and what is left of the one that runs.
TEST(PerCoreView, ThePlansTimeAndWhatIsLeft) {
  // One CPU, two tests, three cycles: 6 steps of 300 s, 1800 s or 0:30:00 in all. With step 0 at
  // 15 s, left is 5 × 300 + 285 = 1785 s, 0:29:45; with step 5 at 100 s, 200 s or 0:03:20.
  const percore::Plan plan = PlanOf(1, 3, std::chrono::seconds(300));
  EXPECT_EQ(view::PlanTimeText(plan, std::nullopt, Chinese()), "计划: 6 步, 共 0:30:00");
  EXPECT_EQ(view::PlanTimeText(plan, std::nullopt, English()), "Plan: 6 steps, 0:30:00 in all");
  EXPECT_EQ(view::PlanTimeText(plan, view::PerCoreProgress{0, std::chrono::seconds(15)}, Chinese()),
            "计划: 6 步, 共 0:30:00, 剩余 0:29:45");
  EXPECT_EQ(view::PlanTimeText(plan, view::PerCoreProgress{5, std::chrono::seconds(100)}, English()),
            "Plan: 6 steps, 0:30:00 in all, 0:03:20 left");
  // A step that runs over its time leaves the steps after it.
  EXPECT_EQ(view::PlanTimeText(plan, view::PerCoreProgress{4, std::chrono::seconds(900)}, Chinese()),
            "计划: 6 步, 共 0:30:00, 剩余 0:05:00");
  EXPECT_EQ(view::PlanTimeText(percore::Plan{}, std::nullopt, Chinese()), "") << "no plan, no total";
}

// Cells fill in CPU by CPU, test by test; a fault makes its cell an alarm and its core a suspect.
TEST(PerCoreView, TheTableFillsInAndTheVerdictNamesTheSuspects) {
  // Two CPUs and one cycle make four steps, in CPU-then-test order; before any step every cell is
  // a dash without alarm.
  const percore::Plan plan = PlanOf(2, 1, std::chrono::seconds(60));
  const platform::Topology topology{{{0, 0, 0}, {1, 0, 1}}};
  percore::Result result = percore::ResultBeforeFirstStep(plan, topology);
  const view::TableView before = view::PerCoreTableOf(result, 0, topology, Chinese());
  ASSERT_EQ(before.rows.size(), 2u);
  ASSERT_EQ(before.columns.size(), 2u);
  EXPECT_EQ(before.columns[0].caption, "快速分类");
  EXPECT_EQ(before.columns[1].caption, "模块性测试");
  EXPECT_EQ(before.rows[1].caption, "CPU 1 (核心 1)");
  for (const view::TableRow& row : before.rows)
    for (const view::TableCell& cell : row.cells) {
      EXPECT_EQ(cell.text, "\u2014");
      EXPECT_FALSE(cell.alarm);
    }
  EXPECT_TRUE(before.centred);

  // Cells are {test, passes, faults}; with 3 as the second argument, CPU 1's prime cell, the
  // fourth step, still shows a dash.
  result.cpus[0].tests[0] = {TestNamed("quicksort"), 12, 0};
  result.cpus[0].tests[1] = {TestNamed("prime"), 30, 0};
  result.cpus[1].tests[0] = {TestNamed("quicksort"), 4, 1};
  const view::TableView during = view::PerCoreTableOf(result, 3, topology, English());
  EXPECT_EQ(during.columns[0].caption, "Quick sort");
  EXPECT_EQ(during.rows[0].caption, "CPU 0 (core 0)");
  EXPECT_EQ(during.rows[0].cells[0].text, "12/0");
  EXPECT_EQ(during.rows[0].cells[1].text, "30/0");
  EXPECT_EQ(during.rows[1].cells[0].text, "4/1");
  // A cell with a fault is an alarm; a cell with none is not.
  EXPECT_TRUE(during.rows[1].cells[0].alarm);
  EXPECT_FALSE(during.rows[0].cells[0].alarm);
  EXPECT_EQ(during.rows[1].cells[1].text, "\u2014") << "its step has not run";

  // Only CPU 1 has a fault, so only it is named, with its caption in the language asked for.
  EXPECT_EQ(view::PerCoreVerdict(result, topology, Chinese()), "可疑核心: CPU 1 (核心 1)");
  EXPECT_EQ(view::PerCoreVerdict(result, topology, English()), "Suspect cores: CPU 1 (core 1)");
  result.cpus[0].tests[1].stepsWithoutPass = 1;  // a step without a pass is a finding too
  EXPECT_EQ(view::PerCoreVerdict(result, topology, English()), "Suspect cores: CPU 0 (core 0), CPU 1 (core 1)");
  // A result stopped before any step has no finding and says so.
  percore::Result stopped = percore::ResultBeforeFirstStep(plan, topology);
  stopped.stopped = true;
  EXPECT_EQ(view::PerCoreVerdict(stopped, topology, Chinese()), "可疑核心: 无 (已停止)");
  EXPECT_EQ(view::PerCoreVerdict(stopped, topology, English()), "Suspect cores: none (stopped)");
  EXPECT_EQ(view::PerCoreTestingText(English()), "Testing...");
  EXPECT_EQ(view::PerCoreStoppingText(Chinese()), "正在停止...");
}

// Commands are {start, stop}: Start only when allowed and nothing runs, Stop only while running
// and before a stop is asked.
TEST(PerCoreView, WhatTheCommandsAllow) {
  const struct {
    bool startAllowed, running, stopAsked;
    view::PerCoreCommands commands;
  } cases[] = {
      {true, false, false, {true, false}},   // idle
      {false, false, false, {false, false}}, // the main window's run goes on
      {true, true, false, {false, true}},    // running
      {true, true, true, {false, false}},    // stopping
      {true, false, true, {true, false}},    // stopped and ended
  };
  for (const auto& c : cases)
    EXPECT_EQ(view::PerCoreCommandsOf(c.startAllowed, c.running, c.stopAsked), c.commands)
        << c.startAllowed << c.running << c.stopAsked;
}

}  // namespace
