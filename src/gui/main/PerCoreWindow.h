#pragma once
// TPerCoreForm: the window "逐核测试" (one core at a time), as core/view/PerCoreView.h says. It runs the chosen tests on one CPU
// after another, each pinned there while the others idle, through the run controller as
// kvstress --per-core does, and shows the CPU x test table filling in, the plan's total and
// remaining time, then the suspect cores. Stop ends the step that runs (it drains) and starts no
// other. It is an ordinary window: the chart can be watched beside it. While it runs, the main
// window starts nothing (it asks Running()), and while the main window runs, this one cannot
// start (AllowStart).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <QWidget>

#include "core/run/PerCore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTimer;
class TFlatSpeedButton;

class TPerCoreForm : public QWidget {
 public:
  explicit TPerCoreForm(QWidget* parent = nullptr);
  ~TPerCoreForm() override;

  bool Running() const { return steps_.joinable(); }
  // Whether Start may start a run (no other run goes on).
  void AllowStart(bool allowed);
  // Told when a run starts and when it has ended.
  std::function<void()> RunningChanged;

  QLineEdit* CpuList = nullptr;       // empty: one CPU per physical core
  QSpinBox* StepSeconds = nullptr;
  QSpinBox* Cycles = nullptr;
  std::map<std::string, QCheckBox*> TestBoxes;  // by the test's readable name
  QLabel* PlanTime = nullptr;         // the plan's total time and, while it runs, what is left
  QTableWidget* Table = nullptr;      // a row per CPU, a column per test: "passes/faults", "—" not run yet
  QLabel* Legend = nullptr;           // what the cells say
  QLabel* Verdict = nullptr;          // the suspect cores, or why the run could not start
  TFlatSpeedButton* StartButton = nullptr;
  TFlatSpeedButton* StopButton = nullptr;
  TFlatSpeedButton* CloseButton = nullptr;

   protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The plan the settings describe; nothing, with the reason in why, when they describe none.
  std::optional<percore::Plan> PlanOfSettings(std::string& why);
  void PreviewPlan();
  void StartButtonClick();
  void StopButtonClick();
  void StepEnded(const percore::Result& result);
  void Render(const percore::Result& result);
  void Finished(const percore::Result& result);
  void ShowPlanTime();
  void EndSteps();
  void UpdateButtons();

  platform::Topology topology_;
  percore::Plan plan_;
  int stepsDone_ = 0;
  std::chrono::steady_clock::time_point stepStarted_;
  bool startAllowed_ = true;
  QTimer* clock_ = nullptr;  // counts the time left down while a run goes
  std::atomic<bool> stop_{false};
  std::thread steps_;  // the per-core run; its steps pin threads of their own
};
