// The window "逐核测试": the table fills in as the steps end, a fault colours its cell and names
// its core, Stop ends the run, and a CPU list the machine cannot run is told without starting.

#include "control/PerCoreForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/Flat.h"
#include "workers/Contract.h"
#include "workers/Vector.h"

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
  TVector::InjectWrongLane();  // the step's first pass computes a wrong result
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  EXPECT_FALSE(form.StartButton->isEnabled());
  EXPECT_TRUE(form.StopButton->isEnabled());
  ASSERT_EQ(form.Table->rowCount(), 1);
  ASSERT_EQ(form.Table->columnCount(), 1);
  EXPECT_EQ(form.Table->horizontalHeaderItem(0)->text(), "vector");
  EXPECT_TRUE(form.Table->verticalHeaderItem(0)->text().startsWith("CPU 0 (")) << form.Table->verticalHeaderItem(0)->text().toStdString();
  EXPECT_EQ(form.Table->item(0, 0)->text(), "0/0") << "an empty table first";

  ASSERT_TRUE(WaitUntilIdle());
  const QString cell = form.Table->item(0, 0)->text();
  EXPECT_EQ(cell, "0/1") << "the faulty pass is not counted as a pass";
  EXPECT_EQ(form.Table->item(0, 0)->background().color(), QColor(Qt::red));
  EXPECT_TRUE(form.Verdict->text().startsWith("Suspect cores: CPU 0 (")) << form.Verdict->text().toStdString();
  EXPECT_FALSE(form.StopButton->isEnabled());
  EXPECT_FALSE(form.Running());
}

TEST_F(PerCoreFormTest, StopEndsTheRunWithoutTheStepsLeft) {
  ChooseVectorOnCpu0(600, 3);
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  QTest::mouseClick(form.StopButton, Qt::LeftButton);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_TRUE(form.Verdict->text().startsWith("Suspect cores: none")) << form.Verdict->text().toStdString();
  EXPECT_TRUE(form.Verdict->text().endsWith("(已停止)")) << form.Verdict->text().toStdString();
}

TEST_F(PerCoreFormTest, ACpuListTheMachineCannotRunIsToldAndNothingStarts) {
  form.CpuList->setText("0-99999");
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.StartButton->isEnabled());
  EXPECT_TRUE(form.Verdict->text().contains("this machine has no CPU")) << form.Verdict->text().toStdString();
}

}  // namespace
