#pragma once
// TSelfTestBox: the self-test's result in the windows' language, a table with a row per test
// (named as the main window names it) and a column per injected fault kind, each cell caught or
// missed, under a verdict line.

#include <QCoreApplication>

#include "core/run/SelfTest.h"
#include "gui/widgets/ResultsBox.h"

class TSelfTestBox : public TResultsBox {
  Q_DECLARE_TR_FUNCTIONS(TSelfTestBox)

 public:
  TSelfTestBox(const SelfTestMatrix& matrix, QWidget* parent = nullptr);

  // A row's caption: the test's name in the main window ("快速分类"), the heat load's status.
  static QString TestCaption(const std::string& workerClass);
  // A column's caption, and the kind spelled out in its tooltip.
  static QString KindCaption(InjectedKind kind);
  static QString KindDescription(InjectedKind kind);
};
