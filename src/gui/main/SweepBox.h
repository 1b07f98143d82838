#pragma once
// TSweepBox: a round of the sweep in the windows' language (core/view/ResultsView.h): a verdict
// line, and a row per finding with its kernel, CPU, seed, the bits that differed, the replays and
// what they say.

#include "core/sweep/Sweep.h"
#include "gui/widgets/ResultsBox.h"

class TSweepBox : public TResultsBox {
 public:
  TSweepBox(const sweep::Plan& plan, const sweep::Result& result, QWidget* parent = nullptr);
};

// One round of every kernel this CPU runs on every online CPU of topology: what the window's 选项
// entry runs (each failing pass confirmed) before it shows the box.
sweep::Plan OneSweepRound(const platform::Topology& topology);
