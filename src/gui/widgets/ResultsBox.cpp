/*
 * Builds a read-only results dialog from a view::ResultsBoxView and stacks three parts top to
 * bottom: a word-wrapped verdict label, a table that FillTable fills from the view, and a Close
 * button. FillTable first sizes the table, then creates its header and cell items, which the table
 * then holds. The Close button's rejected signal is wired to reject, so pressing it closes the
 * dialog.
 */
#include "gui/widgets/ResultsBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/widgets/Flat.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The row and column counts are set first so that every header and cell index used below is in
// range. Each row reads one cell for each column. A row with an empty caption keeps Qt's default
// numbered header.
void FillTable(QTableWidget& table, const view::TableView& shown) {
  table.setColumnCount(int(shown.columns.size()));
  table.setRowCount(int(shown.rows.size()));
  for (int column = 0; column < table.columnCount(); ++column) {
    const view::TableColumn& caption = shown.columns[std::size_t(column)];
    auto* header = new QTableWidgetItem(Text(caption.caption));
    // A tooltip is set only when the column has a description, so an empty one adds no empty tip.
    if (!caption.description.empty()) header->setToolTip(Text(caption.description));
    table.setHorizontalHeaderItem(column, header);
  }
  for (int row = 0; row < table.rowCount(); ++row) {
    const view::TableRow& cells = shown.rows[std::size_t(row)];
    if (!cells.caption.empty()) table.setVerticalHeaderItem(row, new QTableWidgetItem(Text(cells.caption)));
    for (int column = 0; column < table.columnCount(); ++column) {
      const view::TableCell& cell = cells.cells[std::size_t(column)];
      auto* item = new QTableWidgetItem(Text(cell.text));
      if (shown.centred) item->setTextAlignment(Qt::AlignCenter);
      // An alarm cell keeps its text and gets a red background, whether or not the table is
      // centred.
      if (cell.alarm) item->setBackground(Qt::red);
      table.setItem(row, column, item);
    }
  }
}

TResultsBox::TResultsBox(QWidget* parent, const QString& objectName, const view::ResultsBoxView& shown)
    : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(Text(shown.title));
  setFont(SongTypeface());

  // The child widgets get fixed object names, "Verdict" and "Table", so they can be found by name
  // under the dialog's own object name.
  Verdict = new QLabel(Text(shown.verdict), this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);

  Table = new QTableWidget(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A selectable box keeps Qt's default selection and focus.
  if (!shown.selectable) {
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    Table->setFocusPolicy(Qt::NoFocus);  // a result to read: no cell is current
  }
  FillTable(*Table, shown.table);
  // The table is filled even when it is hidden, so its contents do not depend on tableShown.
  if (!shown.tableShown) Table->hide();

  Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The button keeps its Close role, and so its rejected signal, while its text comes from the
  // view.
  Buttons->button(QDialogButtonBox::Close)->setText(Text(shown.closeCaption));
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Verdict);
  layout->addWidget(Table);
  layout->addWidget(Buttons);
}
