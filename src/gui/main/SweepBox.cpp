#include "gui/main/SweepBox.h"

#include <QTableWidget>

#include "gui/widgets/SystemReason.h"

TSweepBox::TSweepBox(const sweep::Plan& plan, const sweep::Result& result, QWidget* parent)
    : TResultsBox(parent, QStringLiteral("SweepBox"), view::SweepBoxOf(plan, result, WindowLanguage())) {
  Table->resizeColumnsToContents();
  adjustSize();
}
