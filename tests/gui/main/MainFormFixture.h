#pragma once
// The main window driven offscreen as a user would: clicks, then waiting for the console.

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <system_error>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "core/run/ElapsedTime.h"
#include "core/run/RunController.h"
#include "gui/main/MainWindow.h"
#include "core/platform/Files.h"
#include "support/TempDir.h"
#include "gui/widgets/Flat.h"
#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"

// Readable failure messages for texts of the window.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The workers of the window's runs: the real ones, noting the order in which they start; one of
// them can be told that it cannot be started.
struct RecordedWorkers {
  std::vector<int> startedSteps;
  // The start (counted from 1) that fails as when the system has no thread left; 0: none.
  std::size_t failingStart = 0;
  // False: the run starts no real worker, and the test hands over the reports itself.
  bool startsWorkers = true;

  WorkerFactory Recording(ExtraTestSetup setup) {
    const WorkerFactory real = RealWorkers(std::move(setup));
    return {[this, real](int step) -> std::shared_ptr<TThread> {
              startedSteps.push_back(step);
              const char* const worker = TestOfStep(step).workerClass;
              if (startedSteps.size() == failingStart)
                throw EnvironmentError(EAGAIN, std::string("cannot start a thread for ") + worker, worker);
              return startsWorkers ? real.startTest(step) : nullptr;
            },
            real.startHeat, real.replayTest};
  }
};

// The real main window on the recorded workers.
class RecordingMainForm : public RecordedWorkers, public TMainForm {
 public:
  RecordingMainForm() : TMainForm([this](ExtraTestSetup setup) { return Recording(std::move(setup)); }) {}

  // A score as a worker's report gives it: its text and its value.
  void ReportScore(int step, const QString& score) { Run().SetScoreText(step, score.toStdString(), score.toDouble()); }
};

class MainFormTest : public testing::Test {
 protected:
  void SetUp() override {
    AimDrivesAt(dir_);
    // The cache test's first file goes to the program folder: keep it in this test's folder.
    platform::OverrideProgramFolder(dir_.Sub("program").string());
    form = std::make_unique<RecordingMainForm>();
    form->show();
  }

  void TearDown() override {
    SetDateTimeProvider({});
    ClearInjectedFaults();
    TestHalted = true;
    // Workers blocked in a report need the window's thread to end.
    EXPECT_TRUE(WaitFor([] { return LiveWorkerThreads() == 0; }, 60000)) << "workers still running";
    form.reset();
    platform::OverrideProgramFolder("");
  }

  static bool WaitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    return QTest::qWaitFor(condition, milliseconds);
  }

  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  QStringList Console() const { return form->Screen->Lines(); }
  bool ConsoleHas(const QString& line) const { return Console().contains(line); }
  bool ConsoleHasLineStarting(const QString& start) const {
    for (const QString& line : Console())
      if (line.startsWith(start)) return true;
    return false;
  }
  int ConsoleCount(const QString& line) const { return Console().count(line); }

  QString Field(int step) const { return form->ScoreField(step)->text(); }
  int ThreadsShown() const { return form->Label8->text().toInt(); }
  bool MenusEnabled() const {
    return form->File1->isEnabled() && form->Options1->isEnabled() && form->Help1->isEnabled();
  }
  // During a run: every menu command is locked but the chart and the error counters, which
  // watch the run.
  bool MenusDisabled() const {
    for (QAction* item : form->Options1->actions())
      if (item->isEnabled() != (item == form->PerformanceChart1 || item == form->HardwareErrors1)) return false;
    return !form->File1->isEnabled() && !form->Help1->isEnabled();
  }

  // Waits until every worker has reported and the heartbeat shows the idle buttons again.
  bool WaitForDrainedRun() {
    return WaitFor([this] {
      return RunningThreads <= 0 && form->FlatSpeedButton1->isEnabled() &&
             !form->FlatSpeedButton2->isEnabled();
    });
  }

  void StartNormalRun() {
    Click(form->FlatRadioButton1);
    Click(form->FlatSpeedButton1);
  }

  // Waits until every test of a normal run has reported at least one score.
  bool WaitForAllScores() {
    return WaitFor([this] {
      for (int step = 1; step <= 6; ++step)
        if (Field(step) == "0") return false;
      return true;
    }, 120000);
  }

  std::unique_ptr<RecordingMainForm> form;

 private:
  TempDir dir_;
};
