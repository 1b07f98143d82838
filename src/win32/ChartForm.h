#pragma once
// The chart of the run (性能曲线, TChartForm), drawn with GDI from the view's ChartView: a line per
// test in its own colour, the CPU temperature and clock on axes of their own on the right, the
// legend, and above the plot why there are no lines (yet). "保存为PNG" writes what the window
// shows as a PNG file (through WIC), ".png" added to a name without a suffix. Modeless; while it
// is open it follows the run at every heartbeat.

#include <string>

#include "core/platform/Translatable.h"
#include "core/run/RunRecord.h"
#include "core/view/ChartView.h"
// After the core's headers, whose constants windows.h would define as macros.
#include "win32/FormWindow.h"

namespace win32 {

// The save button's control id, by which a test presses it.
inline constexpr int SavePngId = 301;

class TChartForm final : public FormWindow {
 public:
  TChartForm(HWND owner, const Language& language);

  // The chart of record, drawn at the next paint.
  void Refresh(const RunRecord& record);
  // Draws the chart into a PNG file at path (UTF-8); the system's reason when it could not be written.
  std::optional<std::string> WritePng(const std::string& path) const;

 private:
  void Command(int id, int notification) override;
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Draw(HDC context, const RECT& area) const;
  void SavePng();

  const Language& language_;
  view::ChartView chart_;
};

}  // namespace win32
