#pragma once
// TSweepBox: a round of the sweep in the windows' language: a verdict line, and a row per
// finding with its kernel, CPU, seed, the bits that differed, the replays and what they say.

#include <QCoreApplication>

#include "core/sweep/Sweep.h"
#include "gui/widgets/ResultsBox.h"

class TSweepBox : public TResultsBox {
  Q_DECLARE_TR_FUNCTIONS(TSweepBox)

 public:
  TSweepBox(const sweep::Plan& plan, const sweep::Result& result, QWidget* parent = nullptr);

  // The table's column captions.
  static QStringList Columns();
  // What the replays say of a core, in the window's language.
  static QString Conclusion(sweep::Classification classification);
};

// One round of every kernel this CPU runs on every online CPU of topology: what the window's 选项
// entry runs (each failing pass confirmed) before it shows the box.
sweep::Plan OneSweepRound(const platform::Topology& topology);
