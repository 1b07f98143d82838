#pragma once
// A box of results (the self-test's table, a round of the sweep's findings): the view's caption,
// its verdict over a list view of the table, the columns' legend and a Close button, shown modal
// over the main window.

#include "core/view/ResultsView.h"
#include "win32/FormWindow.h"

namespace win32 {

// The list view's control id, by which a test finds the table.
inline constexpr int ResultsTableId = 101;

void ShowResultsBox(HWND owner, const view::ResultsBoxView& shown);

}  // namespace win32
