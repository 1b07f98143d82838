#pragma once
// The window "逐核测试" (TPerCoreForm): the chosen tests on one CPU after another, each pinned there
// while the others idle, through the run controller as kvstress --per-core runs them; the CPU x
// test table filling in, the plan's total and remaining time, then the suspect cores. Stop ends the
// step that runs (it drains) and starts no other; closing the window ends its run. While it runs
// the main window starts nothing, and while the main window runs it cannot start.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/Topology.h"
#include "core/platform/Translatable.h"
#include "core/run/PerCore.h"
#include "core/view/PerCoreView.h"
// After the core's headers, whose constants windows.h would define as macros.
#include "win32/FormWindow.h"
#include "win32/TableList.h"

namespace win32 {

// The controls' ids, by which a test finds them.
inline constexpr int PerCoreCpuListId = 401, PerCoreStepId = 402, PerCoreCyclesId = 403, PerCoreTableId = 404,
                     PerCorePlanTimeId = 405, PerCoreVerdictId = 406, PerCoreStartId = 407, PerCoreStopId = 408,
                     PerCoreFirstTestId = 420;

class TPerCoreForm final : public FormWindow {
 public:
  // runningChanged is told when a run starts and when it has ended.
  TPerCoreForm(HWND owner, const Language& language, std::function<void()> runningChanged);
  ~TPerCoreForm() override;

  bool Running() const { return steps_.joinable(); }
  // Whether Start may start a run (no other run goes on).
  void AllowStart(bool allowed);

 private:
  void Command(int id, int notification) override;
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Closed() override;

  view::PerCoreSettings Settings() const;
  void PreviewPlan();
  void Start();
  void Stop();
  void StepEnded(const percore::Result& result);
  void Finished(const percore::Result& result);
  void Render(const percore::Result& result);
  void ShowPlanTime();
  void EndSteps();
  void UpdateButtons();

  const Language& language_;
  std::function<void()> runningChanged_;
  std::vector<view::PerCoreTestChoice> choices_;
  std::vector<HWND> testBoxes_;
  HWND cpuList_ = nullptr, stepSeconds_ = nullptr, cycles_ = nullptr, planTime_ = nullptr, verdict_ = nullptr;
  HWND start_ = nullptr, stopButton_ = nullptr;
  std::optional<TableList> table_;
  platform::Topology topology_;
  percore::Plan plan_;
  int stepsDone_ = 0;
  std::chrono::steady_clock::time_point stepStarted_;
  bool startAllowed_ = true;
  std::atomic<bool> stop_{false};
  std::thread steps_;  // the per-core run; its steps pin threads of their own
};

}  // namespace win32
