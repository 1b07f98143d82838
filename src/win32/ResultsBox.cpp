#include "win32/ResultsBox.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "win32/TableList.h"

namespace win32 {

namespace {


constexpr int Margin = 8;
constexpr int VerdictHeight = 32;
constexpr int NarrowestBox = 320;
constexpr int LegendLineHeight = 14;
constexpr int ButtonWidth = 75, ButtonHeight = 25;
constexpr int MostRowsShown = 18;
constexpr int WidestTable = 760;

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
      list_.emplace(table_);
      tableWidth_ = list_->Show(shown.table);
      const std::string legend = Legend(shown.table);
      if (!legend.empty()) legend_ = Add(L"STATIC", legend, SS_LEFT | SS_NOPREFIX, {});
    }
    close_ = Add(L"BUTTON", shown.closeCaption, BS_DEFPUSHBUTTON | WS_TABSTOP, {}, IDCANCEL);
    Arrange();
  }

 private:
  // A length in the list view's pixels at 96 DPI.
  int Unscaled(int pixels) const { return ::MulDiv(pixels, USER_DEFAULT_SCREEN_DPI, int(Dpi())); }

  // The table as wide and as high as its columns and rows (at most MostRowsShown rows, then it
  // scrolls), the verdict over it, the legend under it and Close at the bottom right.
  void Arrange() {
    int width = NarrowestBox - 2 * Margin, tableHeight = 0;
    if (table_) {
      const int rows = std::min(MostRowsShown, std::max(1, int(shown_.table.rows.size())));
      const int wanted = Unscaled(tableWidth_ + TableListFrame + ::GetSystemMetricsForDpi(SM_CXVSCROLL, Dpi()));
      width = std::max(width, std::min(WidestTable, wanted));
      tableHeight = Unscaled(list_->HeightFor(rows, wanted > WidestTable, Dpi()));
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

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == table_ && header->code == NM_CUSTOMDRAW)
        return list_->CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
    }
    return FormWindow::Message(message, wParam, lParam);
  }

  const view::ResultsBoxView& shown_;
  HWND verdict_ = nullptr, table_ = nullptr, legend_ = nullptr, close_ = nullptr;
  std::optional<TableList> list_;
  int tableWidth_ = 0;  // of the columns, in the list view's pixels
};

}  // namespace

void ShowResultsBox(HWND owner, const view::ResultsBoxView& shown) {
  ResultsBox box(owner, shown);
  box.RunModal();
}

}  // namespace win32
