#include "gui/widgets/ResultsBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/widgets/Flat.h"

TResultsBox::TResultsBox(QWidget* parent, const QString& objectName, const QString& title, const QString& verdict,
                         int rows, int columns)
    : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(title);
  setFont(SongTypeface());

  Verdict = new QLabel(verdict, this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);

  Table = new QTableWidget(rows, columns, this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TResultsBox::AddCloseButton(const QString& caption) {
  Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  Buttons->button(QDialogButtonBox::Close)->setText(caption);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Verdict);
  layout->addWidget(Table);
  layout->addWidget(Buttons);
}
