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
