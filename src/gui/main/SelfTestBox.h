#pragma once
// TSelfTestBox: the self-test's result in the windows' language (core/view/ResultsView.h), a
// table with a row per test and a column per injected fault kind, each cell caught or missed,
// under a verdict line.

#include "core/run/SelfTest.h"
#include "gui/widgets/ResultsBox.h"

class TSelfTestBox : public TResultsBox {
 public:
  TSelfTestBox(const SelfTestMatrix& matrix, QWidget* parent = nullptr);
};
