#pragma once
// TPerCoreForm: the window "逐核测试" (one core at a time). It runs the chosen tests on one CPU
// after another, each pinned there while the others idle, through the run controller as
// kvstress --per-core does, and shows the CPU x test table filling in, then the suspect cores.
// Stop ends the step that runs (it drains) and starts no other.

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include <QWidget>

#include "control/PerCore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class TFlatSpeedButton;

class TPerCoreForm : public QWidget {
 public:
  explicit TPerCoreForm(QWidget* parent = nullptr);
  ~TPerCoreForm() override;

  bool Running() const { return steps_.joinable(); }

  QLineEdit* CpuList = nullptr;       // empty: one CPU per physical core
  QSpinBox* StepSeconds = nullptr;
  QSpinBox* Cycles = nullptr;
  std::map<std::string, QCheckBox*> TestBoxes;  // by the test's readable name
  QTableWidget* Table = nullptr;      // a row per CPU, a column per test: "passes/faults"
  QLabel* Verdict = nullptr;          // the suspect cores, or why the run could not start
  TFlatSpeedButton* StartButton = nullptr;
  TFlatSpeedButton* StopButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartButtonClick();
  void StopButtonClick();
  void Render(const percore::Result& result);
  void Finished(const percore::Result& result);
  void EndSteps();

  platform::Topology topology_;
  std::atomic<bool> stop_{false};
  std::thread steps_;  // the per-core run; its steps pin threads of their own
};
