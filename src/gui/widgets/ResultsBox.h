#pragma once
// TResultsBox: a box of results in the windows' font: a verdict line over a read-only table,
// and a Close button. The self-test's and the sweep's boxes fill it.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTableWidget;

class TResultsBox : public QDialog {
 public:
  QLabel* Verdict = nullptr;
  QTableWidget* Table = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  // The box (its object name and title), its verdict line and its empty table of rows x columns.
  TResultsBox(QWidget* parent, const QString& objectName, const QString& title, const QString& verdict, int rows,
              int columns);
  // Once the table is filled: the Close button under it, with its caption in the box's language.
  void AddCloseButton(const QString& caption);
};
