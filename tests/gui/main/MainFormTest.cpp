#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include "MainFormFixture.h"
#include "gui/charts/ChartForm.h"
#include "gui/charts/ScoreChart.h"
#include "core/run/RunController.h"
#include "core/workers/DriveWrites.h"
#include "gui/main/PerCoreWindow.h"
#include "core/platform/Time.h"
#include "core/workers/TestTable.h"
#include "support/PaintCounter.h"

namespace {

constexpr double SecondsPerDay = 86400.0;

TEST_F(MainFormTest, StartsIdleWithTheDesignedClientAreaAndFace) {
  EXPECT_EQ(form->centralWidget()->size(), QSize(360, 438));
  EXPECT_EQ(form->FlatSpeedButton1->text(), "开始");
  EXPECT_TRUE(form->FlatSpeedButton1->isEnabled());
  EXPECT_FALSE(form->FlatSpeedButton2->isEnabled());
  EXPECT_TRUE(form->FlatGroupBox7->isEnabled());
  EXPECT_TRUE(MenusEnabled());
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
  EXPECT_EQ(form->Status->text(), "等待操作");
  EXPECT_EQ(form->Label1->text(), "否");
  EXPECT_EQ(form->Label8->text(), "0");
  EXPECT_TRUE(form->FlatRadioButton1->isChecked());
  for (int step = 1; step <= 6; ++step) EXPECT_EQ(Field(step), "0");
  EXPECT_EQ(Console(), QStringList({"Kelvara 6.0 [Basalt]",
                                    "Copyright (C) 2001-2026 the Kelvara developers", ""}));
  EXPECT_EQ(*TestMode(), "");
  EXPECT_TRUE(form->Controller->isActive());
  EXPECT_EQ(form->Controller->interval(), 900);

  const QString face = QFontInfo(form->Status->font()).family();
  EXPECT_TRUE(face.startsWith("AR PL UMing") || face.startsWith("WenQuanYi")) << face.toStdString();
  EXPECT_EQ(QFontInfo(form->Status->font()).pixelSize(), 12);
}

TEST_F(MainFormTest, MenuItemsCarryTheirCaptionsAndShortcuts) {
  struct Item {
    QAction* action;
    const char* caption;
    QKeySequence shortcut;
  } const items[] = {
      {form->CreateCertificate1, "创建鉴定", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {form->ViewCertificate1, "查看鉴定", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {form->Exit1, "退出", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {form->Set1, "设置", QKeySequence()},
      {form->Remove1, "删除", QKeySequence()},
      {form->PerformanceChart1, "性能曲线", QKeySequence()},
      {form->PerCore1, "逐核测试", QKeySequence()},
      {form->About1, "关于", QKeySequence(Qt::Key_F1)},
      {form->Readme1, "主题", QKeySequence(Qt::Key_F2)},
      {form->Checkforanewversion1, "检查新版本", QKeySequence(Qt::Key_F3)},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.caption);
    EXPECT_EQ(item.action->text(), item.caption);
    EXPECT_EQ(item.action->shortcut(), item.shortcut);
  }
  EXPECT_EQ(form->File1->title(), "文件");
  EXPECT_EQ(form->Options1->title(), "选项");
  EXPECT_EQ(form->ShellExtension1->title(), "文件关联");
  EXPECT_EQ(form->Help1->title(), "帮助");

  form->PerformanceChart1->trigger();
  EXPECT_TRUE(form->ChartForm->isVisible());
  EXPECT_EQ(form->ChartForm->windowTitle(), "性能曲线");

  // The per-core window is an ordinary window: the chart stays usable beside it.
  form->PerCore1->trigger();
  EXPECT_TRUE(form->PerCoreForm->isVisible());
  EXPECT_EQ(form->PerCoreForm->windowTitle(), "逐核测试");
  EXPECT_FALSE(form->PerCoreForm->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(form->ChartForm->isVisible());
  form->PerCoreForm->close();
}

// The chart opens while a run goes on and follows it heartbeat by heartbeat.
TEST_F(MainFormTest, ChartFollowsTheRunningRun) {
  StartNormalRun();
  ASSERT_TRUE(form->PerformanceChart1->isEnabled());
  form->PerformanceChart1->trigger();
  ASSERT_TRUE(form->ChartForm->isVisible());
  const auto points = [this] {
    const QLineSeries* line = form->ChartForm->Chart->TestLine("quicksort");
    return line ? line->count() : 0;
  };
  ASSERT_TRUE(WaitFor([&] { return points() >= 2; }, 120000)) << "a point each heartbeat";
  // The record changes only at a heartbeat, and the chart follows it in the same step.
  for (const auto& test : form->Run().Record().tests) {
    if (test.name != "quicksort") continue;
    EXPECT_EQ(points(), int(test.scores.Points().size()));
  }
  EXPECT_TRUE(form->ChartForm->Panel->SensorNote->text().startsWith("无传感器")) << "the test folders have no sensors";
  Click(form->FlatSpeedButton2);
  EXPECT_TRUE(WaitForDrainedRun());
}

TEST_F(MainFormTest, ModeButtonsDescribeTheModeAndSwitchThePerformanceMonitor) {
  struct Mode {
    TFlatRadioButton* button;
    const char* description;
    bool monitorEnabled;
  } const modes[] = {
      {form->FlatRadioButton3, "使用此特性来达到CPU最大热负荷.", false},
      {form->FlatRadioButton4, "使用此特性来找出测试中失败的部分.", true},
      {form->FlatRadioButton3, "使用此特性来达到CPU最大热负荷.", false},
      {form->FlatRadioButton1, "使用此特性来测试你系统的稳定性.", true},
  };
  EXPECT_EQ(form->Memo1->toPlainText(), "使用此特征来测试你系统的稳定性");
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.description);
    Click(mode.button);
    EXPECT_TRUE(mode.button->isChecked());
    EXPECT_EQ(form->Memo1->toPlainText(), mode.description);
    EXPECT_EQ(form->FlatGroupBox1->isEnabledTo(form->FlatGroupBox5), mode.monitorEnabled);
  }
}

TEST_F(MainFormTest, NormalRunChainsSixTestsAndStopsCleanly) {
  int fewestThreadsAtAReport = 1000;
  for (int step = 1; step <= 6; ++step) {
    QObject::connect(form->ScoreField(step), &QLineEdit::textChanged, form.get(), [&] {
      fewestThreadsAtAReport = std::min(fewestThreadsAtAReport, ThreadsShown());
    });
  }
  StartNormalRun();

  EXPECT_EQ(form->startedSteps, std::vector<int>({1, 3, 4, 5, 2, 6}))
      << "peripherals, quick sort, Whetstone, Fibonacci, cache, prime";
  EXPECT_EQ(*TestMode(), "Test");
  EXPECT_EQ(form->Status->text(), "测试");
  EXPECT_TRUE(MenusDisabled());
  EXPECT_FALSE(form->FlatGroupBox7->isEnabled());
  EXPECT_FALSE(form->FlatSpeedButton1->isEnabled());
  EXPECT_TRUE(form->FlatSpeedButton2->isEnabled());
  EXPECT_EQ(Console().value(0), "Kelvara 6.0 [Basalt]");
  EXPECT_TRUE(ConsoleHasLineStarting("测试开始于         "));

  ASSERT_TRUE(WaitForAllScores());
  EXPECT_GE(fewestThreadsAtAReport, 6);
  EXPECT_GE(form->startedSteps.size(), 12u) << "every report starts a successor";
  EXPECT_NE(form->Label1->text(), "否") << "every report refreshes the elapsed time";

  Click(form->FlatSpeedButton2);

  EXPECT_LE(RunningThreads, 0);
  EXPECT_TRUE(ConsoleHasLineStarting("测试结束于         "));
  for (int step = 1; step <= 6; ++step) EXPECT_EQ(Field(step), "0");
  EXPECT_TRUE(MenusEnabled());
  EXPECT_TRUE(form->CreateCertificate1->isEnabled()) << "no timing anomaly was seen";
  EXPECT_EQ(form->Status->text(), "等待操作");
  EXPECT_EQ(form->FlatSpeedButton1->text(), "开始");
  EXPECT_TRUE(form->FlatSpeedButton1->isEnabled());
  EXPECT_TRUE(form->FlatGroupBox7->isEnabled());
  EXPECT_EQ(*TestMode(), "Test") << "Stop keeps the mode";

  const QStringList before = Console();
  form->FlatSpeedButton2Click();
  EXPECT_EQ(Console(), before) << "a second Stop does nothing";
}

TEST_F(MainFormTest, HeatRunShowsTwoThreadsAndWritesNoScore) {
  Click(form->FlatRadioButton3);
  Click(form->FlatSpeedButton1);

  EXPECT_EQ(*TestMode(), "Warming");
  EXPECT_EQ(form->Status->text(), "CPU 热负荷");
  EXPECT_TRUE(ConsoleHasLineStarting("CPU 热负荷开始于       "));
  ASSERT_TRUE(WaitFor([this] { return form->Label8->text() == "2"; }));
  QTest::qWait(1500);
  EXPECT_EQ(ThreadsShown(), 2);
  for (int step = 1; step <= 6; ++step) EXPECT_EQ(Field(step), "0");

  Click(form->FlatSpeedButton2);

  EXPECT_LE(RunningThreads, 0);
  EXPECT_TRUE(WaitFor([] { return LiveWorkerThreads() == 0; })) << "both heat threads end";
  EXPECT_TRUE(ConsoleHasLineStarting("CPU 热负荷结束于       "));
  EXPECT_FALSE(ConsoleHasLineStarting("测试结束于"));
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
}

TEST_F(MainFormTest, TroubleshootingWalksTheSixTestsOneByOne) {
  Click(form->FlatRadioButton4);
  Click(form->FlatSpeedButton1);

  EXPECT_EQ(*TestMode(), "Troubleshooting, test: 1");
  EXPECT_EQ(form->FlatSpeedButton1->text(), "下个");
  EXPECT_TRUE(form->FlatSpeedButton1->isEnabled());
  EXPECT_EQ(form->Status->text(), "发现故障");
  EXPECT_EQ(form->startedSteps, std::vector<int>({1}));
  const QStringList opening = Console().mid(3);
  ASSERT_EQ(opening.size(), 3);
  EXPECT_TRUE(opening[0].startsWith("发现故障开始于             "));
  EXPECT_EQ(opening[1], "想要继续下个测试请按 下个             .");
  EXPECT_EQ(opening[2], " -外围设备测试    ");

  const char* const stepLines[] = {" -缓存测试  ", " -快速分类测试  ", " -浮点运算测试  ",
                                   " -整数运算测试  ", " -模块性测试"};
  for (int step = 2; step <= 6; ++step) {
    SCOPED_TRACE(step);
    Click(form->FlatSpeedButton1);
    EXPECT_EQ(*TestMode(), "Troubleshooting, test: " + std::to_string(step));
    EXPECT_EQ(Console().last(), stepLines[step - 2]);
    EXPECT_EQ(form->startedSteps.back(), step);
    EXPECT_EQ(form->FlatSpeedButton1->text(), "下个");
  }

  Click(form->FlatSpeedButton1);

  EXPECT_TRUE(Console().last().startsWith("发现故障结束于              "));
  EXPECT_EQ(*TestMode(), "");
  EXPECT_TRUE(TestHalted);
  EXPECT_EQ(form->FlatSpeedButton1->text(), "开始");
  EXPECT_TRUE(form->FlatGroupBox7->isEnabled());
  ASSERT_TRUE(WaitFor([this] { return form->Status->text() == "等待操作"; }));
  EXPECT_FALSE(form->FlatSpeedButton2->isEnabled());
  EXPECT_TRUE(MenusEnabled()) << "the sequence ends idle, as after Stop";
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
}

TEST_F(MainFormTest, StoppingTroubleshootingHalfwayKeepsItsModeAndWritesNoEndLine) {
  Click(form->FlatRadioButton4);
  Click(form->FlatSpeedButton1);
  Click(form->FlatSpeedButton1);
  ASSERT_EQ(*TestMode(), "Troubleshooting, test: 2");

  Click(form->FlatSpeedButton2);

  EXPECT_LE(RunningThreads, 0);
  EXPECT_EQ(*TestMode(), "Troubleshooting, test: 2");
  EXPECT_FALSE(ConsoleHasLineStarting("发现故障结束于"));
  EXPECT_EQ(form->FlatSpeedButton1->text(), "开始");
  EXPECT_TRUE(MenusEnabled());
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
}

TEST_F(MainFormTest, NextCannotBePressedWhileStopDrainsTroubleshooting) {
  Click(form->FlatRadioButton4);
  Click(form->FlatSpeedButton1);
  ASSERT_EQ(form->FlatSpeedButton1->text(), "下个");
  bool drainServedEvents = false;
  QTimer::singleShot(0, form.get(), [&] {
    drainServedEvents = true;
    Click(form->FlatSpeedButton1);
  });

  Click(form->FlatSpeedButton2);

  ASSERT_TRUE(drainServedEvents);
  EXPECT_EQ(*TestMode(), "Troubleshooting, test: 1");
  EXPECT_FALSE(ConsoleHas(" -缓存测试  "));
  EXPECT_EQ(form->Status->text(), "等待操作");
  EXPECT_EQ(form->FlatSpeedButton1->text(), "开始");
  EXPECT_TRUE(form->FlatSpeedButton1->isEnabled());
}

// A Stop pressed while the window serves a worker's report: that worker waits for the report
// to return, so the drain cannot wait for it.
TEST_F(MainFormTest, StopPressedDuringAReportFinishesAndKeepsTheElapsedTime) {
  const double start = platform::LocalNow();
  SetDateTimeProvider([start] { return start; });
  StartNormalRun();
  ASSERT_TRUE(WaitForAllScores()) << "from now on every report serves the window's events";
  SetDateTimeProvider([start] { return start + 65.5 / SecondsPerDay; });
  // Should the drain hang, Exit ends it, and the checks below fail.
  QTimer::singleShot(20000, form.get(), [this] { Click(form->FlatSpeedButton4); });
  QTimer::singleShot(0, form.get(), [this] { Click(form->FlatSpeedButton2); });

  // A report as a worker hands it over.
  ++RunningThreads;
  form->Run().Synchronize([this] {
    form->ReportScore(3, "123456.00");
    --RunningThreads;
  });

  EXPECT_TRUE(ConsoleHasLineStarting("测试结束于"));
  EXPECT_EQ(form->Status->text(), "等待操作");
  EXPECT_EQ(Field(3), "0");
  EXPECT_EQ(form->Label1->text(), "1 分, 5 秒") << "the certificate dialog takes the run's time from here";
  EXPECT_TRUE(form->CreateCertificate1->isEnabled());
}

// The system has no thread left for a worker: testing stops as on an error of the environment,
// never calling the machine unstable, and the run ends once the workers that started drained.
TEST_F(MainFormTest, AWorkerThatCouldNotBeStartedStopsTestingAsAnEnvironmentError) {
  form->failingStart = 3;
  Click(form->FlatRadioButton1);
  form->FlatSpeedButton1Click();
  EXPECT_TRUE(ConsoleHas(QStringLiteral(" Error: ") + QString::fromStdString(std::strerror(EAGAIN)) +
                         QStringLiteral(": cannot start a thread for TWhetstone")))
      << Console().join('\n').toStdString();
  EXPECT_TRUE(ConsoleHas(QStringLiteral("Testing Stopped.")));
  EXPECT_FALSE(ConsoleHas(QStringLiteral("Testing Stopped, your system is unstable.")));
  // Should the drain hang, Exit ends it, and the checks below fail.
  QTimer::singleShot(20000, form.get(), [this] { Click(form->FlatSpeedButton4); });
  ASSERT_TRUE(WaitForDrainedRun());
  EXPECT_EQ(form->Status->text(), "等待操作");
  EXPECT_FALSE(form->CreateCertificate1->isEnabled()) << "no certificate for that run";
}

TEST_F(MainFormTest, TroubleshootingChainsOnlyTheTestOfTheCurrentStep) {
  Click(form->FlatRadioButton4);
  Click(form->FlatSpeedButton1);
  ASSERT_TRUE(WaitFor([this] { return form->startedSteps.size() >= 3; }, 60000))
      << "the peripherals test chains its passes";
  Click(form->FlatSpeedButton1);
  const std::size_t atNext = form->startedSteps.size();
  ASSERT_TRUE(WaitFor([this] { return std::count(form->startedSteps.begin(), form->startedSteps.end(), 2) >= 3; },
                      60000));

  const std::vector<int> afterNext(form->startedSteps.begin() + atNext, form->startedSteps.end());
  EXPECT_EQ(std::count(afterNext.begin(), afterNext.end(), 1), 0)
      << "a report of the step left behind starts no successor";
  EXPECT_EQ(std::count(afterNext.begin(), afterNext.end(), 2), std::ssize(afterNext));
  EXPECT_EQ(Field(3), "0");
}

TEST_F(MainFormTest, ExitWhileStopDrainsEndsStopAtOnceAndQuits) {
  StartNormalRun();
  ASSERT_TRUE(WaitFor([this] { return Field(3) != "0"; }, 60000));

  bool stopReturned = false;
  std::string scoreBefore;
  QTimer::singleShot(0, form.get(), [&] {
    // Exit is pressed as soon as the drain serves the window's events.
    QTimer::singleShot(0, form.get(), [&] { Click(form->FlatSpeedButton4); });
    // Reports may come in until Stop halts testing: the score is the one Stop met. It is read
    // from the run, not from the field, which shows a new score only at the end of its display
    // interval: a score that came just before Stop may show during the drain.
    scoreBefore = form->Run().ScoreText(3);
    Click(form->FlatSpeedButton2);
    stopReturned = true;
  });
  QTimer::singleShot(60000, form.get(), [] { QCoreApplication::exit(99); });

  // The application's own loop, as in the program: a quit asked for outside it would stay
  // pending and end the next loop of this test program at once.
  EXPECT_EQ(QCoreApplication::exec(), 0) << "Exit asks the application to quit";
  EXPECT_TRUE(stopReturned);
  EXPECT_EQ(form->Status->text(), "关闭...");
  EXPECT_FALSE(form->Controller->isActive());
  EXPECT_FALSE(ConsoleHasLineStarting("测试结束于"));
  EXPECT_EQ(form->Run().ScoreText(3), scoreBefore) << "the finishing steps are skipped";
  EXPECT_FALSE(MenusEnabled());
}

TEST_F(MainFormTest, ClockAnHourBackHaltsTheRunWithTheTimingBlock) {
  const double start = platform::LocalNow();
  SetDateTimeProvider([start] { return start; });
  StartNormalRun();
  SetDateTimeProvider([start] { return start - (3600 + 30) / SecondsPerDay; });

  // Evaluations 1 to 19 are only counted; the window's events are not served meanwhile.
  for (int evaluation = 1; evaluation < 20; ++evaluation) (void)form->Run().ElapsedText();
  EXPECT_EQ(form->Run().WatchdogRun(), 19);
  EXPECT_FALSE(ConsoleHas("Error message recieved from module Timer"));
  EXPECT_FALSE(TestHalted);

  EXPECT_EQ(form->Run().ElapsedText(), "") << "no negative time is shown";

  EXPECT_TRUE(TestHalted);
  const QStringList console = Console();
  const qsizetype block = console.indexOf("Error message recieved from module Timer");
  ASSERT_GE(block, 1);
  EXPECT_EQ(console.mid(block - 1, 9),
            QStringList({"", "Error message recieved from module Timer", " Error: Timing error",
                         " Fatal: Yes", " Error caused by:", "   m1 = -60", "   m2 = -60",
                         "End of Message.", "测试停止."}));
  EXPECT_FALSE(ConsoleHas("Testing Stopped, your system is unstable."));

  ASSERT_TRUE(WaitForDrainedRun()) << "the workers stop and the window is idle";
  EXPECT_TRUE(MenusEnabled());
  EXPECT_TRUE(form->FlatGroupBox7->isEnabled());
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
  EXPECT_EQ(ConsoleCount("Error message recieved from module Timer"), 1) << "one block while the workers drain";
}

TEST_F(MainFormTest, OneJumpForwardOfTheClockIsForgivenAndTheCertificateStillAllowed) {
  const double start = platform::LocalNow();
  SetDateTimeProvider([start] { return start; });
  StartNormalRun();
  EXPECT_EQ(form->Run().ElapsedText(), "");
  SetDateTimeProvider([start] { return start + (15 * 60 + 0.5) / SecondsPerDay; });
  EXPECT_EQ(form->Run().ElapsedText(), "15 分");
  EXPECT_EQ(form->Run().WatchdogRun(), 1);
  EXPECT_EQ(form->Run().ElapsedText(), "15 分");
  EXPECT_EQ(form->Run().WatchdogRun(), 0);

  Click(form->FlatSpeedButton2);

  EXPECT_FALSE(ConsoleHas("Error message recieved from module Timer"));
  EXPECT_TRUE(form->CreateCertificate1->isEnabled());
}

TEST_F(MainFormTest, RunStoppedDuringATimingAnomalyAllowsNoCertificate) {
  StartNormalRun();
  SetDateTimeProvider([] { return platform::LocalNow() - 1.0 / 24; });
  Click(form->FlatSpeedButton2);

  EXPECT_TRUE(ConsoleHasLineStarting("测试结束于"));
  EXPECT_GT(form->Run().WatchdogRun(), 0);
  EXPECT_FALSE(form->CreateCertificate1->isEnabled());
}

TEST_F(MainFormTest, StatusPanelShowsTheElapsedTimeOfTheRun) {
  const double start = platform::LocalNow();
  SetDateTimeProvider([start] { return start; });
  Click(form->FlatRadioButton3);  // a heat run: only the heartbeat refreshes the time
  Click(form->FlatSpeedButton1);
  SetDateTimeProvider([start] { return start + 3725.5 / SecondsPerDay; });

  EXPECT_TRUE(WaitFor([this] { return form->Label1->text() == "1 时, 2 分, 5 秒"; }, 5000))
      << form->Label1->text().toStdString();
}

TEST_F(MainFormTest, DraggingABareAreaMovesTheWindowButAControlDoesNot) {
  QWidget* client = form->centralWidget();
  const QPoint before = form->pos();
  const QPoint bare(199, 250);  // between the performance monitor and the control panel
  ASSERT_EQ(client->childAt(bare), nullptr);
  QTest::mousePress(client, Qt::LeftButton, {}, bare);
  QTest::mouseMove(client, bare + QPoint(30, 20));
  QTest::mouseRelease(client, Qt::LeftButton, {}, bare + QPoint(30, 20));
  EXPECT_EQ(form->pos(), before + QPoint(30, 20));

  const QPoint moved = form->pos();
  QTest::mousePress(form->FlatSpeedButton3, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mousePress(form->FlatRadioButton1, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(form->FlatRadioButton1, QPoint(45, 35));
  QTest::mouseRelease(form->FlatRadioButton1, Qt::LeftButton, {}, QPoint(45, 35));
  EXPECT_EQ(form->pos(), moved);
}

// The columns [first, last] of an image that hold ink: pixels unlike its top-left one.
std::pair<int, int> InkColumns(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  int first = image.width();
  int last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixel(x, y) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

// What the user reads: the field's own pixels hold the same ink, at the same place, as a field
// wide enough for any text.
TEST_F(MainFormTest, ScoresOfEveryWidthAreShownWholeFromTheirFirstDigit) {
  const QString scores[] = {"0.00", "7.25", "10.00", "999.99", "1071.43", "10000.00", "99999.99"};
  for (int step = 1; step <= 6; ++step) {
    TFlatEdit* field = form->ScoreField(step);
    const QWidget* group = field->parentWidget();
    EXPECT_LE(field->geometry().right(), group->contentsRect().right()) << "the group box hides the field's end";
    EXPECT_LE(group->geometry().right(), group->parentWidget()->contentsRect().right());
    for (const QString& score : scores) {
      SCOPED_TRACE(score.toStdString() + " in step " + std::to_string(step));
      form->ReportScore(step, score);
      TFlatEdit wide(score, field->parentWidget());
      MakeBorderless(&wide);
      wide.setReadOnly(true);
      wide.setGeometry(field->x(), field->y(), 400, field->height());
      wide.show();

      const auto [first, last] = InkColumns(field->grab().toImage());
      const auto [wideFirst, wideLast] = InkColumns(wide.grab().toImage());
      ASSERT_GE(wideLast, wideFirst) << "no ink at all";
      EXPECT_EQ(first, wideFirst) << "the first digit is cut off or scrolled away";
      EXPECT_EQ(last, wideLast) << "the end is cut off";
    }
  }
}

// The drives a run could not write are told on the console as it ends, with why in the window's
// language; a run that wrote none at all ends as an error of the environment, with no certificate.
TEST_F(MainFormTest, TheConsoleListsTheDrivesARunCouldNotWrite) {
  form->startsWorkers = false;
  StartNormalRun();
  workers::CountDriveNotWritten('c', ENOSPC);
  RunningThreads = 0;  // the workers that were never started
  Click(form->FlatSpeedButton2);
  ASSERT_TRUE(WaitFor([this] { return ConsoleHasLineStarting("未测试: 驱动器 c ("); })) << Console().join("\n").toStdString();
  for (const QString& line : Console())
    if (line.startsWith("未测试: 驱动器 c (")) EXPECT_TRUE(line.endsWith(") 未写入: 磁盘已满 (No space left on device)")) << line.toStdString();
  EXPECT_TRUE(ConsoleHas(" Error: the peripherals test could not write to any drive"));
  EXPECT_FALSE(form->Run().Snapshot().certificateAllowed);
}

// Reports as fast as the workers can send them: each text is set at once, but the window
// paints them together, at most about 25 times a second, and the last one always reaches the
// screen.
TEST_F(MainFormTest, ABurstOfScoresIsPaintedTogetherAndTheLastOneIsShown) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TFlatEdit* field = form->ScoreField(3);
  PaintCounter counter(field);
  QElapsedTimer burst;
  burst.start();
  constexpr int Reports = 300;
  for (int report = 1; report <= Reports; ++report) {
    form->ReportScore(3, QString::number(report) + ".00");
    EXPECT_EQ(Field(3), QString::number(report) + ".00");
    QCoreApplication::processEvents();  // as every report does
    QTest::qSleep(1);
  }
  const qint64 elapsed = burst.elapsed();
  EXPECT_LE(counter.paints, elapsed / 40 + 3) << "over " << elapsed << " ms";
  EXPECT_TRUE(WaitFor([&] { return counter.lastPainted == "300.00"; }, 1000)) << "the last score was never painted";
}

// During a run the reports come faster than a person reads: the score fields and the status
// panel show their latest texts at most 4 times a second, a field whose text does not change is
// not painted at all, the last score always reaches the screen, and Stop shows every field's
// "0" at once.
TEST_F(MainFormTest, DuringARunScoresArePaintedAtMostFourTimesASecondAndOnlyWhenTheyChange) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->startsWorkers = false;
  StartNormalRun();
  const auto report = [this](int step, const QString& score) {
    ++RunningThreads;  // as a worker hands its report over
    form->Run().Synchronize([&] {
      form->ReportScore(step, score);
      --RunningThreads;
    });
  };
  // Every watched test has a score, so that each report also serves the window's events.
  for (const int step : {3, 4, 5, 6}) report(step, QStringLiteral("1.00"));
  PaintCounter hammered(form->ScoreField(3)), untouched(form->ScoreField(4)), threads(form->Label8);
  ASSERT_TRUE(WaitFor([&] { return untouched.lastPainted == "1.00" && hammered.lastPainted == "1.00"; }));
  hammered.paints = untouched.paints = threads.paints = 0;
  int shown = 0;
  QObject::connect(form->ScoreField(3), &QLineEdit::textChanged, form.get(), [&] { ++shown; });

  QElapsedTimer clock;
  clock.start();
  constexpr int Reports = 200;
  for (int k = 1; k <= Reports; ++k) {
    report(3, QString::number(k) + ".00");  // each report starts a successor: Label8 grows
    QTest::qSleep(5);
  }
  ASSERT_TRUE(WaitFor([&] { return hammered.lastPainted == "200.00"; })) << "the last score was never painted";
  const qint64 bound = clock.elapsed() / 250 + 2;
  EXPECT_LE(hammered.paints, bound) << "over " << clock.elapsed() << " ms";
  EXPECT_LE(shown, bound) << "texts shown";
  EXPECT_LE(threads.paints, bound) << "the thread count";
  EXPECT_EQ(untouched.paints, 0) << "a field whose text stayed the same was painted";

  RunningThreads = 0;  // no worker runs
  Click(form->FlatSpeedButton2);
  for (int step = 1; step <= 6; ++step) EXPECT_EQ(Field(step), "0") << "step " << step;
  EXPECT_TRUE(WaitFor([&] { return hammered.lastPainted == "0" && untouched.lastPainted == "0"; }));
}

TEST_F(MainFormTest, LabelsNameThePartOfTheProcessorEachTestLoads) {
  const auto labelOf = [this](int step) {
    return form->findChild<QLabel*>(QLatin1String(TestOfStep(step).labelName))->text();
  };
  EXPECT_EQ(labelOf(4), "浮点运算:");  // Whetstone, floating point
  EXPECT_EQ(labelOf(5), "整数运算:");  // Fibonacci, integers
  // The fields keep their names and rows: Whetstone's above Fibonacci's.
  EXPECT_EQ(form->ScoreField(4)->objectName(), "wMips");
  EXPECT_EQ(form->ScoreField(5)->objectName(), "fMips");
  EXPECT_LT(form->ScoreField(4)->y(), form->ScoreField(5)->y());
  EXPECT_LT(std::abs(form->findChild<QLabel*>("Label5")->y() - form->ScoreField(4)->y()), 8);
}

// The console holds more than it shows; the user scrolls back, selects and copies while the
// run goes on writing.
TEST_F(MainFormTest, ConsoleScrollsSelectsAndCopiesAndFollowsTheNewestLine) {
  TFlatMemo* console = form->Screen;
  for (int line = 1; line <= 40; ++line) form->AppendLine(QStringLiteral("line %1").arg(line));
  QScrollBar* bar = console->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is not in view";

  // A press on the scroll bar's groove pages up and does not drag the window.
  const QPoint windowAt = form->pos();
  const QPoint groove(bar->width() / 2, bar->height() / 4);
  QTest::mousePress(bar, Qt::LeftButton, {}, groove);
  QTest::mouseMove(bar, groove + QPoint(30, 20));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, groove + QPoint(30, 20));
  EXPECT_EQ(form->pos(), windowAt);
  const int readingAt = bar->value();
  EXPECT_LT(readingAt, bar->maximum());

  form->AppendLine(QStringLiteral("newest"));
  EXPECT_EQ(bar->value(), readingAt) << "a new line pulled the reader away";
  bar->setValue(bar->maximum());
  form->AppendLine(QStringLiteral("after newest"));
  EXPECT_EQ(bar->value(), bar->maximum()) << "back at the end, the console follows again";

  // Mouse: drag over the first visible line, then copy through the context menu.
  bar->setValue(0);
  const QRect first = console->cursorRect(QTextCursor(console->document()->firstBlock()));
  // Sent by hand: a move that holds the button, as a drag does.
  const QPoint from = first.center() + QPoint(1, 0);
  const QPoint to = from + QPoint(250, 0);
  QTest::mousePress(console->viewport(), Qt::LeftButton, {}, from);
  QMouseEvent drag(QEvent::MouseMove, to, console->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(console->viewport(), &drag);
  QTest::mouseRelease(console->viewport(), Qt::LeftButton, {}, to);
  ASSERT_EQ(console->textCursor().selectedText(), "Kelvara 6.0 [Basalt]");
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, first.center(), console->viewport()->mapToGlobal(first.center()));
  QApplication::sendEvent(console->viewport(), &menuEvent);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "no context menu";
  QAction* copy = menu->findChild<QAction*>("edit-copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text().section('\t', 0, 0), "复制(&C)");
  EXPECT_TRUE(copy->isEnabled());
  copy->trigger();
  menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), "Kelvara 6.0 [Basalt]");

  // Keyboard: select everything and copy; typing changes nothing.
  ASSERT_EQ(form->focusWidget(), console) << "a click does not give the console the keyboard";
  QTest::keyClicks(console, "xyz");
  QTest::keyClick(console, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(console, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), Console().join('\n'));
  EXPECT_EQ(Console().last(), "after newest");
}

TEST(TApplication, QtsOwnDialogsSpeakTheWindowsChinese) {
  QMessageBox box(QMessageBox::Question, "Kelvara", "?", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
  ASSERT_NE(lookIn, nullptr);
  EXPECT_EQ(lookIn->text(), "查找范围：");
}

// A QObject whose handling of any event fails like a handler whose file cannot be written.
class FailingHandler : public QObject {
 public:
  bool event(QEvent*) override { throw std::runtime_error("Cannot create file /x/a.kvc: Permission denied"); }
};

TEST(TApplication, ShowsAnExceptionOfAHandlerInAMessageBoxAndRunsOn) {
  QString shown;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->close();
    }
  });
  FailingHandler handler;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&handler, &event));
  EXPECT_EQ(shown, "Cannot create file /x/a.kvc: Permission denied");
}

}  // namespace
