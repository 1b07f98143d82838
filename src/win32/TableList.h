#pragma once
// A list view in report mode showing a view's table (core/view/ResultsView.h): the rows' captions
// in a first column where the table has them, each column as wide as its widest text, and the
// alarms' cells on red as the Qt tables draw them. The boxes of results and the per-core window
// show their tables through it.

#include "core/view/ResultsView.h"

#include <windows.h>

#include <commctrl.h>

namespace win32 {

class TableList {
 public:
  explicit TableList(HWND list);

  // Shows table (it replaces what was shown); returns the columns' width in the list's pixels.
  int Show(const view::TableView& table);
  // The list's height in its pixels for rows rows: its header, the rows, its frame, and the
  // horizontal scroll bar when scrolls.
  int HeightFor(int rows, bool scrolls, UINT dpi) const;
  // For the list's NM_CUSTOMDRAW notification, which its parent passes on: the alarms on red.
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) const;
  HWND Handle() const { return list_; }

 private:
  void AddColumn(int index, const std::string& caption, bool centred);
  void SetCell(int row, int column, const std::string& text);
  int TextWidth(const std::string& text) const;

  HWND list_;
  view::TableView shown_;
  bool captions_ = false;  // the first column holds the rows' captions
};

// Of the list's sunken edge, both sides, and a pixel to spare.
inline constexpr int TableListFrame = 6;

}  // namespace win32
