/*
 * Fills a report-mode list view from a view::TableView and colours its alarm cells. Show clears
 * the list, adds a blank first column when any row has a caption, fills the cells, then sizes each
 * column to its widest text. captions_ shifts every table column's index up by one. CustomDraw
 * reads the copy kept in shown_ to find each cell's alarm flag.
 */
#include "win32/TableList.h"

#include <algorithm>

#include "core/platform/windows/WideText.h"

namespace win32 {

namespace {

using platform::windows::Wide;

constexpr int CellPadding = 16;  // beside a cell's text, in the list's pixels

bool HasRowCaptions(const view::TableView& table) {
  return std::any_of(table.rows.begin(), table.rows.end(), [](const view::TableRow& row) { return !row.caption.empty(); });
}

}  // namespace

TableList::TableList(HWND list) : list_(list) {
  (void)::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
}

void TableList::AddColumn(int index, const std::string& caption, bool centred) {
  std::wstring text = Wide(caption);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = centred ? LVCFMT_CENTER : LVCFMT_LEFT;
  column.cx = 0;  // sized to its texts once the rows are in
  column.pszText = text.data();
  (void)::SendMessageW(list_, LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
}

void TableList::SetCell(int row, int column, const std::string& text) {
  std::wstring wide = Wide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = wide.data();
  // Column 0 inserts the row, so a row's first cell must be set before its others, as Show does.
  if (column == 0) (void)::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  else (void)::SendMessageW(list_, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

int TableList::TextWidth(const std::string& text) const {
  return int(::SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str())));
}

// A list view's first column is always left-aligned: the rows' captions go there.
int TableList::Show(const view::TableView& table) {
  shown_ = table;
  (void)::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  (void)::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  // Deletes column 0 until the call fails, that is until no column is left.
  while (::SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
  }
  captions_ = HasRowCaptions(table);
  if (captions_) AddColumn(0, "", false);
  for (std::size_t column = 0; column < table.columns.size(); ++column)
    AddColumn(int(column) + captions_, table.columns[column].caption, table.centred && (column || captions_));
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    const view::TableRow& cells = table.rows[row];
    if (captions_) SetCell(int(row), 0, cells.caption);
    for (std::size_t column = 0; column < cells.cells.size(); ++column)
      SetCell(int(row), int(column) + captions_, cells.cells[column].text);
  }
  int width = 0;
  for (std::size_t column = 0; column < table.columns.size() + captions_; ++column) {
    const bool rowCaptions = captions_ && column == 0;
    int widest = rowCaptions ? 0 : TextWidth(table.columns[column - captions_].caption);
    for (const view::TableRow& row : table.rows)
      widest = std::max(widest, TextWidth(rowCaptions ? row.caption : row.cells[column - captions_].text));
    (void)::SendMessageW(list_, LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(widest + CellPadding, 0));
    width += widest + CellPadding;
  }
  (void)::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  (void)::InvalidateRect(list_, nullptr, TRUE);
  return width;
}

int TableList::HeightFor(int rows, bool scrolls, UINT dpi) const {
  RECT row{LVIR_BOUNDS, 0, 0, 0}, header{};
  (void)::SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  (void)::GetWindowRect(reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0)), &header);
  // With a header 24 high, 5 rows of 19 and the frame of 6: 24 + 95 + 6 = 125, plus the scroll
  // bar's height when it scrolls.
  return (header.bottom - header.top) + rows * (row.bottom - row.top) + TableListFrame +
         (scrolls ? ::GetSystemMetricsForDpi(SM_CYHSCROLL, dpi) : 0);
}

LRESULT TableList::CustomDraw(NMLVCUSTOMDRAW& draw) const {
  switch (draw.nmcd.dwDrawStage) {
    // Asks for a notification per row, then per cell.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const std::size_t row = draw.nmcd.dwItemSpec;
      // Maps the list's column to the table's; the caption column gives -1, which is never an
      // alarm.
      const int column = draw.iSubItem - captions_;
      const bool alarm = row < shown_.rows.size() && column >= 0 && std::size_t(column) < shown_.rows[row].cells.size() &&
                         shown_.rows[row].cells[std::size_t(column)].alarm;
      draw.clrTextBk = alarm ? RGB(255, 0, 0) : ::GetSysColor(COLOR_WINDOW);
      draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
      // Makes the control draw the cell with the colours set above.
      return CDRF_NEWFONT;
    }
    default: return CDRF_DODEFAULT;
  }
}

}  // namespace win32
