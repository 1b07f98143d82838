#include "MainFormFixture.h"
#include "core/platform/FaultRaisers.h"
#include "core/platform/Time.h"
#include "core/run/RunText.h"
#include "core/run/WrongResultTriage.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestTable.h"
#include "core/workers/WorkerPosts.h"
#include "support/MadeUpCpus.h"

namespace {

// The block, with the start of its cause line where the hardware raised the fault.
QStringList FaultBlock(const QString& module, const QString& cause) {
  QStringList block{"", "Error message recieved from module " + module, " Error: Exception"};
  if (!cause.isEmpty()) block.append(" Error caused by: " + cause);
  block.append({" Fatal: Yes", "End of Message.", "Testing Stopped, your system is unstable."});
  return block;
}

const QString Unstable = QStringLiteral("Testing Stopped, your system is unstable.");

struct FaultCase {
  const char* name;
  void (*fault)();
  const char* worker;
  const char* cause;  // how the cause line starts; empty for a C++ exception
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name << " in " << c.worker; }

class WorkerFault : public MainFormTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(WorkerFault, HaltsAllTestingWithOneBlockAndTheProgramRunsOn) {
  const FaultCase& c = GetParam();
  InjectFault(c.worker, c.fault);
  StartNormalRun();

  ASSERT_TRUE(WaitFor([this] { return ConsoleHas(Unstable); }, 60000));
  const QStringList console = Console();
  const QStringList expected = FaultBlock(c.worker, c.cause);
  QStringList shown = console.mid(console.indexOf(Unstable) - expected.size() + 1, expected.size());
  if (*c.cause) shown[3].truncate(expected[3].size());  // the address follows
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(TestHalted);

  ASSERT_TRUE(WaitForDrainedRun()) << "every other worker ends its pass";
  EXPECT_EQ(ConsoleCount(Unstable), 1);
  EXPECT_TRUE(MenusEnabled()) << "the drained run is idle, as after Stop";
  EXPECT_TRUE(form->FlatGroupBox7->isEnabled());
  form->FlatSpeedButton2Click();
  EXPECT_FALSE(ConsoleHasLineStarting("测试结束于")) << "Stop after a fault does nothing";

  // The user starts again.
  int reports = 0;
  QObject::connect(form->ScoreField(6), &QLineEdit::textChanged, form.get(), [&] { ++reports; });
  Click(form->FlatSpeedButton1);
  ASSERT_TRUE(WaitFor([&] { return reports > 0; }, 60000));
  Click(form->FlatSpeedButton2);
  EXPECT_TRUE(ConsoleHasLineStarting("测试结束于"));
  EXPECT_FALSE(ConsoleHas(Unstable)) << "the new run began with a fresh console";
  EXPECT_TRUE(form->CreateCertificate1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, WorkerFault,
    testing::Values(FaultCase{"NullWrite", &faults::NullWrite, "TPrime", "Access violation at address "},
                    FaultCase{"IntegerDivisionByZero", &faults::IntegerDivisionByZero, "TFibonacci",
                              "Division by zero at address "},
                    FaultCase{"FloatInvalid", &faults::FloatInvalid, "TWhetstone",
                              "Invalid floating point operation at address "},
                    FaultCase{"FloatOverflow", &faults::FloatOverflow, "TQuickSort",
                              "Floating point overflow at address "},
                    FaultCase{"RunawayRecursion", &faults::RunawayRecursion, "TCache", "Stack overflow at address "},
                    FaultCase{"AllocationFailure", &faults::AllocationFailure, "TPrime", ""}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A wrong result of the prime test, posted from made-up CPU 3 and replayed wrong there only, is
// told once the replays confirm it: the confirmation's line, in the window's language, follows
// its block.
class ConfirmedWrongResult : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SetResultChecking(true);
    workers::SetFaultCpuSource([] { return 3; });
    run::SetReplayPinning(madeup::Cpus([](int cpu) { return cpu == 3; }));
  }
  void TearDown() override {
    run::SetReplayPinning({});
    workers::SetFaultCpuSource(nullptr);
    SetResultChecking(false);
    MainFormTest::TearDown();
  }
};

TEST_F(ConfirmedWrongResult, IsToldWithTheLineOfItsConfirmationAfterItsBlock) {
  InjectFault("TPrime", &workers::InjectWrongResult);
  StartNormalRun();
  ASSERT_TRUE(WaitFor([this] { return ConsoleHas(Unstable); }, 60000));
  const QStringList console = Console();
  const qsizetype after = console.indexOf(Unstable) + 1;
  ASSERT_LT(after, console.size()) << console.join("\n").toStdString();
  EXPECT_TRUE(console[after].startsWith(QString::fromUtf8(runtext::TriageCaptions[0]) + "CPU 3: 3/3, CPU "))
      << console[after].toStdString();
  ASSERT_TRUE(WaitForDrainedRun());
}

TEST_F(MainFormTest, TwoFaultsAtOnceGiveOneBlockAndNoneAfterStop) {
  InjectFault("TPrime", &faults::NullWrite);
  InjectFault("TFibonacci", &faults::IntegerDivisionByZero);
  StartNormalRun();

  ASSERT_TRUE(WaitFor([this] { return ConsoleHas(Unstable); }, 60000));
  ASSERT_TRUE(WaitForDrainedRun());
  EXPECT_EQ(ConsoleCount(Unstable), 1);

  Click(form->FlatSpeedButton1);
  Click(form->FlatSpeedButton2);
  form->Run().ReportFault("TPrime", "Exception");
  EXPECT_FALSE(ConsoleHas(Unstable)) << "a fault after Stop is not reported";
}

// Where the user is when a fault comes: a normal run, a heat run, or a troubleshooting step.
struct FaultPlace {
  int mode;  // 1 normal, 3 heat, 4 troubleshooting: the number of the mode's radio button
  int step;  // the troubleshooting step, 0 outside troubleshooting
  bool timing;  // a timing fault; otherwise a worker's fault
};

void PrintTo(const FaultPlace& p, std::ostream* out) {
  *out << (p.mode == 1 ? "normal" : p.mode == 3 ? "heat" : "step " + std::to_string(p.step))
       << (p.timing ? ", timing fault" : ", worker fault");
}

class FaultAnywhere : public MainFormTest, public testing::WithParamInterface<FaultPlace> {
 protected:
  TFlatRadioButton* ModeButton(int mode) const {
    return mode == 1 ? form->FlatRadioButton1 : mode == 3 ? form->FlatRadioButton3 : form->FlatRadioButton4;
  }
  static std::string FaultingWorker(const FaultPlace& p) {
    if (p.mode == 3) return "TCPUWarmer";
    return TestOfStep(p.mode == 1 ? 6 : p.step).workerClass;
  }
  // The peripherals test absorbs faults inside its drive visits: its fault comes outside them.
  static void InjectAt(const FaultPlace& p) {
    const std::string worker = FaultingWorker(p);
    InjectFault(worker, &faults::NullWrite,
                worker == "TPeripherals" ? FaultSite::Unprotected : FaultSite::ProtectedPart);
  }
};

TEST_P(FaultAnywhere, GivesOneBlockThenTheIdleWindowOnceTheWorkersHaveDrained) {
  const FaultPlace& p = GetParam();
  const double start = platform::LocalNow();
  SetDateTimeProvider([start] { return start; });
  Click(ModeButton(p.mode));
  if (!p.timing && p.step <= 1) InjectAt(p);
  Click(form->FlatSpeedButton1);
  for (int step = 2; step <= p.step; ++step) {
    if (!p.timing && step == p.step) InjectAt(p);
    Click(form->FlatSpeedButton1);
  }
  ASSERT_EQ(*TestMode(), p.mode == 1 ? "Test" : p.mode == 3 ? "Warming" : "Troubleshooting, test: " + std::to_string(p.step));

  const QString blockEnd = p.timing ? QStringLiteral("测试停止.") : Unstable;
  if (p.timing) {
    SetDateTimeProvider([start] { return start - (3600 + 30) / 86400.0; });
    for (int evaluation = 0; evaluation < 25; ++evaluation) (void)form->Run().ElapsedText();
  }
  ASSERT_TRUE(WaitFor([&] { return ConsoleHas(blockEnd); }, 60000));
  // Start comes back only with the idle window, after the drain. The worker whose fault report
  // is being served is not waited for: a heartbeat inside its report can end the run, and the
  // worker counts itself off once its report returns, which a loaded machine may delay.
  const auto startOnlyWhenDrained = [this] { return !form->FlatSpeedButton1->isEnabled() || RunningThreads <= 0; };
  EXPECT_TRUE(WaitFor(startOnlyWhenDrained, 10000));
  EXPECT_FALSE(form->FlatSpeedButton2->isEnabled()) << "testing has halted already";
  if (p.timing) {
    for (int evaluation = 0; evaluation < 5; ++evaluation) (void)form->Run().ElapsedText();
  }

  ASSERT_TRUE(WaitForDrainedRun());
  EXPECT_TRUE(startOnlyWhenDrained());
  EXPECT_EQ(form->FlatSpeedButton1->text(), "开始");
  EXPECT_TRUE(form->FlatGroupBox7->isEnabled());
  EXPECT_TRUE(MenusEnabled());
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
  EXPECT_EQ(form->Status->text(), "等待操作");
  EXPECT_EQ(ConsoleCount(blockEnd), 1);
  EXPECT_EQ(ConsoleCount(Unstable) + ConsoleCount("测试停止."), 1) << "one fault block in the run";
}

std::vector<FaultPlace> AllFaultPlaces() {
  std::vector<FaultPlace> places;
  for (const bool timing : {false, true}) {
    places.push_back({1, 0, timing});
    places.push_back({3, 0, timing});
    for (int step = 1; step <= 6; ++step) places.push_back({4, step, timing});
  }
  return places;
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndSteps, FaultAnywhere, testing::ValuesIn(AllFaultPlaces()),
    [](const testing::TestParamInfo<FaultPlace>& info) {
      const FaultPlace& p = info.param;
      const std::string where = p.mode == 1 ? "Normal" : p.mode == 3 ? "Heat" : "Step" + std::to_string(p.step);
      return where + (p.timing ? "TimingFault" : "WorkerFault");
    });

}  // namespace
