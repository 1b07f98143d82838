#pragma once
// TResultsBox: a box of results in the windows' font, as core/view/ResultsView.h says: a verdict
// line over a read-only table, and a Close button. The self-test's and the sweep's boxes are it.

#include <QDialog>

#include "core/view/ResultsView.h"

class QDialogButtonBox;
class QLabel;
class QTableWidget;

class TResultsBox : public QDialog {
 public:
  QLabel* Verdict = nullptr;
  QTableWidget* Table = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  // The box (its object name) showing shown.
  TResultsBox(QWidget* parent, const QString& objectName, const view::ResultsBoxView& shown);
};

// Fills table with the columns, rows and cells of shown; a cell that is an alarm on red.
void FillTable(QTableWidget& table, const view::TableView& shown);
