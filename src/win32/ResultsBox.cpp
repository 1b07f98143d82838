#include "win32/ResultsBox.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "core/platform/windows/WideText.h"

namespace win32 {

namespace {

using platform::windows::Wide;

constexpr int Margin = 8;
constexpr int VerdictHeight = 32;
constexpr int NarrowestBox = 320;
constexpr int CellPadding = 16;  // beside a cell's text, in the list view's pixels
constexpr int FrameWidth = 6;    // of the list view's sunken edge, both sides, and a pixel to spare
constexpr int LegendLineHeight = 14;
constexpr int ButtonWidth = 75, ButtonHeight = 25;
constexpr int MostRowsShown = 18;
constexpr int WidestTable = 900;

bool HasRowCaptions(const view::TableView& table) {
  return std::any_of(table.rows.begin(), table.rows.end(), [](const view::TableRow& row) { return !row.caption.empty(); });
}

// "HDR: what it stands for", a line for each column whose caption needs spelling out.
std::string Legend(const view::TableView& table) {
  std::string legend;
  for (const view::TableColumn& column : table.columns)
    if (!column.description.empty()) legend += (legend.empty() ? "" : "\r\n") + column.caption + ": " + column.description;
  return legend;
}

int LineCount(const std::string& text) {
  return text.empty() ? 0 : 1 + int(std::count(text.begin(), text.end(), '\n'));
}

class ResultsBox final : public FormWindow {
 public:
  ResultsBox(HWND owner, const view::ResultsBoxView& shown)
      : FormWindow(owner, L"TResultsBox", shown.title, {NarrowestBox, 0}), shown_(shown) {
    verdict_ = Add(L"STATIC", shown.verdict, SS_LEFT | SS_NOPREFIX, {});
    if (shown.tableShown) {
      table_ = Add(WC_LISTVIEWW, "", LVS_REPORT | LVS_NOSORTHEADER | (shown.selectable ? WS_TABSTOP : 0), {},
                   ResultsTableId, WS_EX_CLIENTEDGE);
      (void)::SendMessageW(table_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
      Fill();
      const std::string legend = Legend(shown.table);
      if (!legend.empty()) legend_ = Add(L"STATIC", legend, SS_LEFT | SS_NOPREFIX, {});
    }
    close_ = Add(L"BUTTON", shown.closeCaption, BS_DEFPUSHBUTTON | WS_TABSTOP, {}, IDCANCEL);
    Arrange();
  }

 private:
  void AddColumn(int index, const std::string& caption, bool centred) {
    std::wstring text = Wide(caption);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = centred ? LVCFMT_CENTER : LVCFMT_LEFT;
    column.cx = 0;  // sized to its texts once the rows are in
    column.pszText = text.data();
    (void)::SendMessageW(table_, LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
  }

  void SetCell(int row, int column, const std::string& text) {
    std::wstring wide = Wide(text);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = wide.data();
    if (column == 0) (void)::SendMessageW(table_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    else (void)::SendMessageW(table_, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  }

  // The first column holds the rows' captions where the table has them (a list view's first
  // column is always left-aligned).
  void Fill() {
    const view::TableView& table = shown_.table;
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
    // Each column as wide as the widest of its caption and its cells.
    for (std::size_t column = 0; column < table.columns.size() + captions_; ++column) {
      const bool rowCaptions = captions_ && column == 0;
      int widest = rowCaptions ? 0 : TextWidth(table.columns[column - captions_].caption);
      for (const view::TableRow& row : table.rows)
        widest = std::max(widest, TextWidth(rowCaptions ? row.caption : row.cells[column - captions_].text));
      (void)::SendMessageW(table_, LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(widest + CellPadding, 0));
      tableWidth_ += widest + CellPadding;
    }
  }

  int TextWidth(const std::string& text) const {
    return int(::SendMessageW(table_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str())));
  }

  // The table's height in its pixels for rows rows: its header, the rows, the frame, and the
  // horizontal scroll bar when its columns are wider than the box.
  int TableHeight(int rows, bool scrolls) const {
    RECT row{LVIR_BOUNDS, 0, 0, 0}, header{};
    (void)::SendMessageW(table_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    (void)::GetWindowRect(reinterpret_cast<HWND>(::SendMessageW(table_, LVM_GETHEADER, 0, 0)), &header);
    return (header.bottom - header.top) + rows * (row.bottom - row.top) + FrameWidth +
           (scrolls ? ::GetSystemMetricsForDpi(SM_CYHSCROLL, Dpi()) : 0);
  }

  // A length in the list view's pixels at 96 DPI.
  int Unscaled(int pixels) const { return ::MulDiv(pixels, USER_DEFAULT_SCREEN_DPI, int(Dpi())); }

  // The table as wide and as high as its columns and rows (at most MostRowsShown rows, then it
  // scrolls), the verdict over it, the legend under it and Close at the bottom right.
  void Arrange() {
    int width = NarrowestBox - 2 * Margin, tableHeight = 0;
    if (table_) {
      const int rows = std::min(MostRowsShown, std::max(1, int(shown_.table.rows.size())));
      const int wanted = Unscaled(tableWidth_ + FrameWidth + ::GetSystemMetricsForDpi(SM_CXVSCROLL, Dpi()));
      width = std::max(width, std::min(WidestTable, wanted));
      tableHeight = Unscaled(TableHeight(rows, wanted > WidestTable));
    }
    int top = Margin;
    Move(verdict_, {Margin, top, width, VerdictHeight});
    top += VerdictHeight;
    if (table_) {
      Move(table_, {Margin, top, width, tableHeight});
      top += tableHeight + Margin;
    }
    if (legend_) {
      const int height = LineCount(Legend(shown_.table)) * LegendLineHeight;
      Move(legend_, {Margin, top, width, height});
      top += height + Margin;
    }
    Move(close_, {Margin + width - ButtonWidth, top, ButtonWidth, ButtonHeight});
    Resize({width + 2 * Margin, top + ButtonHeight + Margin});
  }

  // An alarm's cell on red, as the Qt box draws it.
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
      case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
      case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const std::size_t row = draw.nmcd.dwItemSpec;
        const int column = draw.iSubItem - captions_;
        const bool alarm = row < shown_.table.rows.size() && column >= 0 &&
                           std::size_t(column) < shown_.table.rows[row].cells.size() &&
                           shown_.table.rows[row].cells[std::size_t(column)].alarm;
        draw.clrTextBk = alarm ? RGB(255, 0, 0) : ::GetSysColor(COLOR_WINDOW);
        draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
        return CDRF_NEWFONT;
      }
      default: return CDRF_DODEFAULT;
    }
  }

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == table_ && header->code == NM_CUSTOMDRAW)
        return CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
    }
    return FormWindow::Message(message, wParam, lParam);
  }

  const view::ResultsBoxView& shown_;
  HWND verdict_ = nullptr, table_ = nullptr, legend_ = nullptr, close_ = nullptr;
  bool captions_ = false;
  int tableWidth_ = 0;  // of the columns, in the list view's pixels
};

}  // namespace

void ShowResultsBox(HWND owner, const view::ResultsBoxView& shown) {
  ResultsBox box(owner, shown);
  box.RunModal();
}

}  // namespace win32
