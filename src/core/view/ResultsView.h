#pragma once
// What the boxes of results show, computed without a toolkit: the self-test's table (选项 > 自检)
// and a round of the sweep's findings (选项 > 查找计算错误的核心), each a caption, a verdict line
// over a read-only table and a Close button. The Qt boxes and the Win32 list views draw the same
// texts. The tables' types serve the per-core window's table as well.

#include <string>
#include <vector>

#include "core/platform/Translatable.h"
#include "core/run/SelfTest.h"
#include "core/sweep/Sweep.h"

namespace view {

struct TableColumn {
  std::string caption;
  // The caption spelled out, for its tooltip and the table's legend; empty where the caption says it all.
  std::string description;
};
struct TableCell {
  std::string text;
  bool alarm = false;  // drawn on red: a fault missed, or one found
};
struct TableRow {
  std::string caption;  // the row's header; empty for none (a list of findings)
  std::vector<TableCell> cells;
};
struct TableView {
  std::vector<TableColumn> columns;
  std::vector<TableRow> rows;
  bool centred = false;  // the cells' texts centred (marks and counts) rather than left-aligned
};

struct ResultsBoxView {
  std::string title;
  std::string verdict;  // above the table
  TableView table;
  bool tableShown = true;   // the sweep's table only when it found something
  bool selectable = true;   // the self-test's cells are a result to read: none is current
  std::string closeCaption;
};

// The self-test's matrix: a row per test (named as the main window names it; the heat load by
// its status), a column per injected fault kind, each cell caught or missed (an alarm).
ResultsBoxView SelfTestBoxOf(const SelfTestMatrix& matrix, const Language& language);

// A round of the sweep: its verdict, and a row per finding with its kernel, CPU, seed, the bits
// that differed (or the fault), the replays on the failing CPU and another, and the conclusion.
ResultsBoxView SweepBoxOf(const sweep::Plan& plan, const sweep::Result& result, const Language& language);

// One round of every kernel this CPU runs on every online CPU of topology: what the window's 选项
// entry runs (each failing pass confirmed) before it shows the box.
sweep::Plan OneSweepRound(const platform::Topology& topology);

}  // namespace view
