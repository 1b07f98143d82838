// The self-test's table and the sweep's findings as the boxes show them, in both languages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/view/Languages.h"
#include "core/view/ResultsView.h"

namespace {

using Texts = std::vector<std::string>;

// These helpers pull captions or cell texts out of a table, so whole rows and columns compare in
// one EXPECT_EQ.
Texts ColumnsOf(const view::TableView& table) {
  Texts captions;
  for (const view::TableColumn& column : table.columns) captions.push_back(column.caption);
  return captions;
}

Texts RowCaptionsOf(const view::TableView& table) {
  Texts captions;
  for (const view::TableRow& row : table.rows) captions.push_back(row.caption);
  return captions;
}

Texts CellsOf(const view::TableRow& row) {
  Texts texts;
  for (const view::TableCell& cell : row.cells) texts.push_back(cell.text);
  return texts;
}

// Three tests by two kinds, with caught indexed [test][kind]; TCPUWarmer's wrong result is the one
// miss.
SelfTestMatrix MatrixWithAMiss() {
  SelfTestMatrix matrix;
  matrix.tests = {"TQuickSort", "TCPUWarmer", "TVector"};
  matrix.kinds = {InjectedKind::NullWrite, InjectedKind::WrongResult};
  matrix.caught = {{true, true}, {true, false}, {true, true}};
  return matrix;
}

// A row per test under the main window's name (the heat load under its status), a column per
// kind with the kind spelled out for the legend, a missed cell an alarm, the verdict that says so.
TEST(ResultsView, TheSelfTestsTableInBothLanguages) {
  const SelfTestMatrix matrix = MatrixWithAMiss();
  const view::ResultsBoxView english = view::SelfTestBoxOf(matrix, EnglishLanguage());
  EXPECT_EQ(english.title, "Self-Test");
  EXPECT_EQ(english.verdict, "Some injected faults were MISSED!");
  // Rows use the main window's names, and TCPUWarmer appears under the heat-load status caption.
  EXPECT_EQ(RowCaptionsOf(english.table), (Texts{"Quick sort", "CPU heat load", "Vector test"}));
  EXPECT_EQ(ColumnsOf(english.table), (Texts{"Null write", "Wrong result"}));
  ASSERT_EQ(english.table.rows.size(), 3u);
  EXPECT_EQ(CellsOf(english.table.rows[1]), (Texts{"caught", "MISSED"}));
  // Only the missed cell, row 1 column 1, is an alarm.
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 2; ++column)
      EXPECT_EQ(english.table.rows[row].cells[column].alarm, row == 1 && column == 1) << row << "," << column;
  EXPECT_TRUE(english.table.centred);
  EXPECT_FALSE(english.selectable);
  EXPECT_TRUE(english.tableShown);
  EXPECT_EQ(english.closeCaption, "Close");

  const view::ResultsBoxView chinese = view::SelfTestBoxOf(matrix, view::ChineseLanguage());
  EXPECT_EQ(chinese.title, "自检");
  EXPECT_EQ(chinese.verdict, "有注入的故障没有被捕获!");
  EXPECT_EQ(RowCaptionsOf(chinese.table), (Texts{"快速分类", "CPU 热负荷", "向量运算测试"}));
  EXPECT_EQ(chinese.table.columns[0].caption, "空指针写入");
  EXPECT_EQ(chinese.table.columns[0].description, "向空指针写入 (访问违例)");
  EXPECT_EQ(chinese.table.columns[1].description, "结果校验发现错误结果");
  EXPECT_EQ(CellsOf(chinese.table.rows[1]), (Texts{"已捕获", "漏检"}));

  // Once the one miss is caught, the verdict switches to the all-caught sentence.
  SelfTestMatrix all = matrix;
  all.caught[1][1] = true;
  EXPECT_EQ(view::SelfTestBoxOf(all, view::ChineseLanguage()).verdict, "每个注入的故障都被捕获了.");
  EXPECT_EQ(view::SelfTestBoxOf(all, EnglishLanguage()).verdict, "Every injected fault was caught.");
  // Every kind is spelled out in both languages.
  for (int kind = 0; kind <= int(InjectedKind::HungWorker); ++kind) {
    // With one test and one kind per matrix, column 0 is that kind; at() fails the test if no
    // column is built.
    SelfTestMatrix one{{"TPrime"}, {InjectedKind(kind)}, {{true}}};
    for (const Language* language : {&EnglishLanguage(), &view::ChineseLanguage()}) {
      const view::TableColumn column = view::SelfTestBoxOf(one, *language).table.columns.at(0);
      EXPECT_FALSE(column.caption.empty());
      EXPECT_FALSE(column.description.empty());
    }
  }
}

// CPUs 0 and 3 with the integer and aes kernels; the verdict without findings counts these.
sweep::Plan TwoCpus() {
  sweep::Plan plan;
  plan.cpus = {{0, 0, 0}, {3, 0, 3}};
  plan.kernels = sweep::KernelsOf("integer,aes");
  return plan;
}

// A row per finding: its kernel, CPU, seed, the bits that differ (or the fault), the replays
// and the conclusion.
TEST(ResultsView, TheSweepsFindingsInBothLanguages) {
  sweep::Result result;
  // The bits column names bit positions: 0x10 and 0x90 differ only in bit 7, and below, 1 and 3
  // differ only in bit 1.
  sweep::Finding wrong{"aes", 3, 0x2a, {2048, 1, 0x10, 0x90}, "", {}};
  // Each triage side reads {CPU, runs, wrong}: {3, 3, 3} shows as "CPU 3: wrong 3 of 3", and {0,
  // 3, 0} as "CPU 0: wrong 0 of 3".
  wrong.triage = {{3, 3, 3}, {0, 3, 0}, sweep::Classification::ThisCore, false};
  sweep::Finding both{"integer", 0, 0x7, {4096, 2, 1, 3}, "", {}};
  both.triage = {{0, 3, 2}, {3, 3, 1}, sweep::Classification::NotThisCore, false};
  sweep::Finding fault{"integer", 3, 0x8, {}, "Integer divide by zero", {}};
  // A finding with a fault text has no bits; CPU -1 in its triage shows as a dash, and it is
  // classed Unconfirmed.
  fault.triage = {{-1, 0, 0}, {-1, 0, 0}, sweep::Classification::Unconfirmed, false};
  result.findings = {wrong, both, fault};
  const view::ResultsBoxView english = view::SweepBoxOf(TwoCpus(), result, EnglishLanguage());
  EXPECT_EQ(english.title, "Find the Core That Computes Wrong");
  EXPECT_EQ(english.verdict, "Wrong results! Each was replayed three times on its CPU and on another.");
  EXPECT_TRUE(english.tableShown);
  EXPECT_EQ(ColumnsOf(english.table),
            (Texts{"Kernel", "CPU", "Seed", "Bits that differ", "Failing CPU", "Other CPU", "Conclusion"}));
  ASSERT_EQ(english.table.rows.size(), 3u);
  // The seed is printed as 16 hex digits, so 0x2a becomes 0x000000000000002a.
  EXPECT_EQ(CellsOf(english.table.rows[0]), (Texts{"aes", "3", "0x000000000000002a", "7", "CPU 3: wrong 3 of 3",
                                                   "CPU 0: wrong 0 of 3", "This core computes wrong"}));
  EXPECT_EQ(english.table.rows[1].cells[6].text, "Not this core (memory path, or the program)");
  EXPECT_EQ(english.table.rows[1].cells[3].text, "1");
  EXPECT_EQ(CellsOf(english.table.rows[2]).at(3), "Integer divide by zero");
  EXPECT_EQ(CellsOf(english.table.rows[2]).at(4), "\u2014");
  EXPECT_EQ(RowCaptionsOf(english.table), (Texts{"", "", ""})) << "findings have no row captions";

  const view::ResultsBoxView chinese = view::SweepBoxOf(TwoCpus(), result, view::ChineseLanguage());
  EXPECT_EQ(chinese.title, "查找计算错误的核心");
  EXPECT_EQ(chinese.table.rows[0].cells[4].text, "CPU 3: 3 次中错 3 次");
  EXPECT_EQ(chinese.table.rows[0].cells[6].text, "这个核心计算错误");
  EXPECT_EQ(chinese.table.rows[2].cells[6].text, "未在另一个 CPU 上确认");
  EXPECT_EQ(chinese.closeCaption, "关闭");
}

// Nothing wrong: the verdict counts what ran, and the empty table is not shown.
TEST(ResultsView, ASweepWithoutFindingsSaysWhatRan) {
  sweep::Result result;
  result.passes = 4;
  // With four passes over two kernels and two CPUs, the verdict counts all three, and the empty
  // table is hidden.
  const view::ResultsBoxView chinese = view::SweepBoxOf(TwoCpus(), result, view::ChineseLanguage());
  EXPECT_EQ(chinese.verdict, "没有错误结果: 2 个内核在 2 个 CPU 上共运行了 4 次.");
  EXPECT_FALSE(chinese.tableShown);
  EXPECT_TRUE(chinese.table.rows.empty());
  // The English verdict is checked only by its start.
  EXPECT_EQ(view::SweepBoxOf(TwoCpus(), result, EnglishLanguage()).verdict.rfind("No wrong result", 0), 0u);
}

}  // namespace
