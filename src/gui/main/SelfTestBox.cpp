#include "gui/main/SelfTestBox.h"

#include <QHeaderView>
#include <QTableWidget>

#include "gui/widgets/SystemReason.h"

TSelfTestBox::TSelfTestBox(const SelfTestMatrix& matrix, QWidget* parent)
    : TResultsBox(parent, QStringLiteral("SelfTestBox"), view::SelfTestBoxOf(matrix, WindowLanguage())) {
  Table->ensurePolished();
  Table->resizeColumnsToContents();
  Table->resizeRowsToContents();

  // The whole table at first, in the font it is drawn with; the user may make the box smaller,
  // and the table then scrolls.
  const int frame = 2 * Table->frameWidth();
  Table->setMinimumSize(Table->verticalHeader()->sizeHint().width() + Table->horizontalHeader()->length() + frame,
                        Table->horizontalHeader()->sizeHint().height() + Table->verticalHeader()->length() + frame);
  adjustSize();
  Table->setMinimumSize(0, 0);
}
