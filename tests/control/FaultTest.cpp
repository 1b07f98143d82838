/*
 * Injects a real hardware fault into a named worker of the main form during a run and reads the
 * console it leaves. A fault must print one six-line block ending with the unstable line, halt
 * testing, let the other workers finish their pass and leave the form able to run again. Two
 * faults at once still give one block, a fault reported after Stop prints nothing, and in
 * troubleshooting mode Next moves past the faulted step.
 */
#include "MainFormFixture.h"
#include "platform/FaultRaisers.h"

namespace {

// The six console lines expected for a fault, a blank line first and the module's name in the
// second.
QStringList FaultBlock(const QString& module) {
  return {"",
          "Error message recieved from module " + module,
          " Error: Exception",
          " Fatal: Yes",
          "End of Message.",
          "Testing Stopped, your system is unstable."};
}

const QString Unstable = QStringLiteral("Testing Stopped, your system is unstable.");

struct FaultCase {
  const char* name;
  void (*fault)();
  const char* worker;
};

// Lets gtest name a failing parameter by its fault and worker.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name << " in " << c.worker; }

class WorkerFault : public MainFormTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(WorkerFault, HaltsAllTestingWithOneBlockAndTheProgramRunsOn) {
  const FaultCase& c = GetParam();
  InjectFault(c.worker, c.fault);
  StartNormalRun();

  ASSERT_TRUE(WaitFor([this] { return ConsoleHas(Unstable); }, 60000));
  const QStringList console = Console();
  const qsizetype end = console.indexOf(Unstable);
  // The block's six lines end at the unstable line, so they start five lines before it.
  EXPECT_EQ(console.mid(end - 5, 6), FaultBlock(c.worker));
  EXPECT_TRUE(TestHalted);

  ASSERT_TRUE(WaitForDrainedRun()) << "every other worker ends its pass";
  EXPECT_EQ(ConsoleCount(Unstable), 1);
  EXPECT_TRUE(MenusDisabled());
  EXPECT_FALSE(form->FlatGroupBox7->isEnabled());
  // The Stop handler is called straight, and after a fault it must add no end-of-test line.
  form->FlatSpeedButton2Click();
  EXPECT_FALSE(ConsoleHasLineStarting("测试结束于")) << "Stop after a fault does nothing";

  // The user starts again.
  int reports = 0;
  // A change of score field 6 shows that the new run has reported, so Stop below ends a live run.
  QObject::connect(form->ScoreField(6), &QLineEdit::textChanged, form.get(), [&] { ++reports; });
  Click(form->FlatSpeedButton1);
  ASSERT_TRUE(WaitFor([&] { return reports > 0; }, 60000));
  Click(form->FlatSpeedButton2);
  EXPECT_TRUE(ConsoleHasLineStarting("测试结束于"));
  EXPECT_FALSE(ConsoleHas(Unstable)) << "the new run began with a fresh console";
  // A run started and stopped cleanly after the fault makes a certificate available again.
  EXPECT_TRUE(form->CreateCertificate1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, WorkerFault,
    testing::Values(FaultCase{"NullWrite", &faults::NullWrite, "TPrime"},
                    FaultCase{"IntegerDivisionByZero", &faults::IntegerDivisionByZero, "TFibonacci"},
                    FaultCase{"FloatInvalid", &faults::FloatInvalid, "TWhetstone"},
                    FaultCase{"FloatOverflow", &faults::FloatOverflow, "TQuickSort"},
                    FaultCase{"RunawayRecursion", &faults::RunawayRecursion, "TCache"},
                    FaultCase{"AllocationFailure", &faults::AllocationFailure, "TPrime"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(MainFormTest, TwoFaultsAtOnceGiveOneBlockAndNoneAfterStop) {
  InjectFault("TPrime", &faults::NullWrite);
  InjectFault("TFibonacci", &faults::IntegerDivisionByZero);
  StartNormalRun();

  ASSERT_TRUE(WaitFor([this] { return ConsoleHas(Unstable); }, 60000));
  ASSERT_TRUE(WaitForDrainedRun());
  EXPECT_EQ(ConsoleCount(Unstable), 1);

  Click(form->FlatSpeedButton1);
  Click(form->FlatSpeedButton2);
  // A late report from a worker, arriving after Stop, must not print a block.
  form->ReportFault("TPrime", "Exception");
  EXPECT_FALSE(ConsoleHas(Unstable)) << "a fault after Stop is not reported";
}

TEST_F(MainFormTest, AfterAFaultInTroubleshootingNextMovesOnToTheFollowingTest) {
  // Radio button 4 selects troubleshooting, and each Start click moves one step on.
  Click(form->FlatRadioButton4);
  Click(form->FlatSpeedButton1);
  InjectFault("TCache", &faults::NullWrite);
  Click(form->FlatSpeedButton1);  // step 2: the cache test

  ASSERT_TRUE(WaitFor([this] { return ConsoleHas(Unstable); }, 60000));
  EXPECT_EQ(Console().mid(Console().indexOf(Unstable) - 5, 6), FaultBlock("TCache"));
  // After the fault the Start button reads "下个" and stays enabled while Stop is disabled.
  EXPECT_EQ(form->FlatSpeedButton1->text(), "下个");
  EXPECT_TRUE(form->FlatSpeedButton1->isEnabled());
  EXPECT_FALSE(form->FlatSpeedButton2->isEnabled());

  Click(form->FlatSpeedButton1);
  EXPECT_EQ(*TestMode(), "Troubleshooting, test: 3");
  EXPECT_FALSE(TestHalted);
  EXPECT_EQ(Console().last(), " -快速分类测试  ");
  // Field 3 leaving "0" shows the quick sort step really runs.
  EXPECT_TRUE(WaitFor([this] { return Field(3) != "0"; }, 60000)) << "the quick sort test runs";
}

}  // namespace
