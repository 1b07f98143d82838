// The window "逐核测试": the table fills in as the steps end, a fault colours its cell and names
// its core, the plan's time is shown, Stop ends the run, a CPU list the machine cannot run is
// told without starting, and the window speaks the windows' language.

#include "gui/main/PerCoreWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/widgets/Flat.h"
#include "gui/widgets/Language.h"
#include "core/workers/Contract.h"
#include "core/workers/Vector.h"

namespace {

constexpr int kWaitMilliseconds = 120000;

class PerCoreFormTest : public testing::Test {
 protected:
  void SetUp() override { form.show(); }
  void TearDown() override { EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60))); }

  // Runs only the vector test, on CPU 0.
  void ChooseVectorOnCpu0(int stepSeconds, int cycles) {
    form.CpuList->setText("0");
    form.StepSeconds->setValue(stepSeconds);
    form.Cycles->setValue(cycles);
    for (auto& [name, box] : form.TestBoxes) box->setChecked(name == "vector");
  }
  bool WaitUntilIdle() {
    return QTest::qWaitFor([this] { return form.StartButton->isEnabled(); }, kWaitMilliseconds);
  }

  TPerCoreForm form;
};

TEST_F(PerCoreFormTest, TheTableFillsInAndAFaultNamesItsCore) {
  // A step long enough for its first pass on any machine: the fault in that pass ends the step.
  ChooseVectorOnCpu0(600, 1);
  EXPECT_EQ(form.PlanTime->text(), "计划: 1 步, 共 0:10:00") << "the plan's total before it starts";
  TVector::InjectWrongLane();  // the step's first pass computes a wrong result
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  EXPECT_FALSE(form.StartButton->isEnabled());
  EXPECT_TRUE(form.StopButton->isEnabled());
  ASSERT_EQ(form.Table->rowCount(), 1);
  ASSERT_EQ(form.Table->columnCount(), 1);
  EXPECT_EQ(form.Table->horizontalHeaderItem(0)->text(), "向量运算测试");
  const QString cpu = form.Table->verticalHeaderItem(0)->text();
  EXPECT_TRUE(cpu.startsWith("CPU 0 (") && cpu.contains("核")) << cpu.toStdString();
  EXPECT_EQ(form.Table->item(0, 0)->text(), "\u2014") << "nothing has run yet";
  EXPECT_TRUE(form.PlanTime->text().startsWith("计划: 1 步, 共 0:10:00, 剩余 0:")) << form.PlanTime->text().toStdString();

  ASSERT_TRUE(WaitUntilIdle());
  const QString cell = form.Table->item(0, 0)->text();
  EXPECT_EQ(cell, "0/1") << "the faulty pass is not counted as a pass";
  EXPECT_EQ(form.Table->item(0, 0)->background().color(), QColor(Qt::red));
  EXPECT_EQ(form.Verdict->text(), "可疑核心: " + cpu);
  EXPECT_EQ(form.PlanTime->text(), "计划: 1 步, 共 0:10:00");
  EXPECT_FALSE(form.StopButton->isEnabled());
  EXPECT_FALSE(form.Running());
}

TEST_F(PerCoreFormTest, StopEndsTheRunWithoutTheStepsLeft) {
  ChooseVectorOnCpu0(600, 3);
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  EXPECT_TRUE(form.PlanTime->text().startsWith("计划: 3 步, 共 0:30:00, 剩余 0:")) << form.PlanTime->text().toStdString();
  QTest::mouseClick(form.StopButton, Qt::LeftButton);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(form.Verdict->text(), "可疑核心: 无 (已停止)");
}

// An ordinary window with a Close button; while another run goes on it starts nothing.
TEST_F(PerCoreFormTest, IsAnOrdinaryWindowThatCloses) {
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.windowModality(), Qt::NonModal);
  form.AllowStart(false);
  EXPECT_FALSE(form.StartButton->isEnabled());
  form.AllowStart(true);
  EXPECT_TRUE(form.StartButton->isEnabled());
  EXPECT_EQ(form.CloseButton->text(), "关闭");
  QTest::mouseClick(form.CloseButton, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(PerCoreFormTest, ACpuListTheMachineCannotRunIsToldAndNothingStarts) {
  form.CpuList->setText("0-99999");
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.StartButton->isEnabled());
  EXPECT_TRUE(form.Verdict->text().startsWith("CPU 列表: 本机没有 CPU ")) << form.Verdict->text().toStdString();
  EXPECT_TRUE(form.PlanTime->text().isEmpty()) << "no plan, no total";
}

// In an English window: the tests, legend and errors in English.
TEST(PerCoreFormLanguage, AnEnglishWindowSpeaksEnglish) {
  InstallTranslations(UiLanguage::English);
  TPerCoreForm form;
  form.show();
  EXPECT_EQ(form.TestBoxes.at("quicksort")->text(), "Quick sort");
  EXPECT_EQ(form.TestBoxes.at("vector")->text(), "Vector test");
  EXPECT_EQ(form.Legend->text(), "Each cell: passes/faults; \u2014 not run yet; red: faulted");
  form.CpuList->setText("3-1");
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  EXPECT_EQ(form.Verdict->text(), "CPU list: the range \"3-1\" runs backwards");
  InstallTranslations(UiLanguage::Chinese);
}

}  // namespace
