// The options menu's checked results (off by default, remembered between starts), graphics card,
// self-test table and memory error counters.

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>

#include "MainFormFixture.h"
#include "core/gpu/Vulkan.h"
#include "core/sensors/FakeKernelLog.h"
#include "core/sensors/FakeSysfs.h"
#include "core/run/RunController.h"
#include "gui/certificates/CertificateDialog.h"
#include "gui/main/SelfTestBox.h"
#include "gui/widgets/Language.h"
#include "gui/widgets/SystemReason.h"
#include "core/workers/ResultCheck.h"

namespace {

TEST_F(MainFormTest, CheckedResultsAreOffByDefaultAndRememberedBetweenStarts) {
  EXPECT_EQ(form->CheckResults1->text(), "校验结果");
  ASSERT_TRUE(form->CheckResults1->isCheckable());
  EXPECT_FALSE(form->CheckResults1->isChecked());
  EXPECT_FALSE(ResultChecking());

  form->CheckResults1->trigger();
  EXPECT_TRUE(ResultChecking());
  form = std::make_unique<RecordingMainForm>();  // the next start
  EXPECT_TRUE(form->CheckResults1->isChecked());
  EXPECT_TRUE(ResultChecking());

  form->CheckResults1->trigger();
  form = std::make_unique<RecordingMainForm>();
  EXPECT_FALSE(form->CheckResults1->isChecked());
  EXPECT_FALSE(ResultChecking());
}

// The texts of a table: its row captions, column captions and cells row by row.
struct TableTexts {
  QStringList rows, columns, cells;
};

TableTexts TextsOf(const QTableWidget& table) {
  TableTexts texts;
  for (int row = 0; row < table.rowCount(); ++row) texts.rows.append(table.verticalHeaderItem(row)->text());
  for (int column = 0; column < table.columnCount(); ++column)
    texts.columns.append(table.horizontalHeaderItem(column)->text());
  for (int row = 0; row < table.rowCount(); ++row)
    for (int column = 0; column < table.columnCount(); ++column) texts.cells.append(table.item(row, column)->text());
  return texts;
}

TEST_F(MainFormTest, SelfTestShowsATableWithARowPerTestAndEveryCellCaught) {
  EXPECT_EQ(form->SelfTest1->text(), "自检");
  TableTexts shown;
  QString verdict;
  QTimer::singleShot(0, [&] {
    if (auto* box = dynamic_cast<TSelfTestBox*>(QApplication::activeModalWidget())) {
      shown = TextsOf(*box->Table);
      verdict = box->Verdict->text();
      box->close();
    }
  });
  form->SelfTest1->trigger();
  QStringList rows = {"外围设备测试", "缓存测试",   "快速分类", "浮点运算",    "整数运算",
                      "模块性测试",   "CPU 热负荷", "内存测试", "向量运算测试"};
  try {
    (void)gpu::Instance::Open();
    rows << "显存测试" << "显卡运算测试";  // where a Vulkan device opens
  } catch (const gpu::Error&) {
  }
  EXPECT_EQ(shown.rows, rows);
  EXPECT_EQ(shown.columns, QStringList({"空指针写入", "整数除零", "浮点无效", "浮点溢出", "栈溢出", "内存分配失败",
                                        "中止", "错误结果", "报告时故障", "线程停滞"}));
  EXPECT_EQ(shown.cells, QStringList(rows.size() * 10, "已捕获"));
  EXPECT_EQ(verdict, "每个注入的故障都被捕获了.");
  EXPECT_FALSE(ResultChecking());  // the self-test gives the switch back
}

// Ticked, the graphics card's tests join the window's normal run after the six and come through
// it without a fault, and the run's certificate proposes the card in its comment; cleared, the
// runs are the six again.
TEST_F(MainFormTest, TestingTheGraphicsCardAddsItsTestsToTheRuns) {
  EXPECT_EQ(form->TestGpu1->text(), "测试显卡");
  ASSERT_TRUE(form->TestGpu1->isCheckable());
  EXPECT_FALSE(form->TestGpu1->isChecked());
  try {
    (void)gpu::Instance::Open();
  } catch (const gpu::Error& error) {
    GTEST_SKIP() << "no Vulkan here: " << error.what();
  }
  form->TestGpu1->trigger();
  ASSERT_TRUE(form->TestGpu1->isChecked());
  EXPECT_EQ(form->Run().Options().tests, (std::vector<int>{1, 2, 3, 4, 5, 6, GpuMemoryStep, GpuComputeStep}));
  Click(form->FlatSpeedButton1);
  ASSERT_TRUE(WaitFor([&] { return form->Run().ScoreText(GpuMemoryStep) != "0" && form->Run().ScoreText(GpuComputeStep) != "0"; },
                      120000));
  Click(form->FlatSpeedButton2);
  ASSERT_TRUE(WaitForDrainedRun());
  EXPECT_FALSE(ConsoleHasLineStarting("Error message recieved from module")) << Console().join('\n').toStdString();
  EXPECT_NE(std::find(form->startedSteps.begin(), form->startedSteps.end(), GpuComputeStep), form->startedSteps.end());
  form->CreateCertificate1->trigger();
  const QString card = QString::fromStdString(gpu::Instance::Open()->Devices().front().name);
  EXPECT_EQ(form->CreateCertificateForm->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "Graphics card: " + card);
  form->CreateCertificateForm->close();

  form->TestGpu1->trigger();
  EXPECT_EQ(form->Run().Options().tests, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Without a Vulkan loader the item says why in a box and stays clear.
TEST_F(MainFormTest, WithoutVulkanTestingTheGraphicsCardSaysWhyAndStaysClear) {
  ASSERT_EQ(::setenv("KELVARA_VULKAN_LOADER", "/nonexistent/libvulkan.so.1", 1), 0);
  QString shown;
  QTimer::singleShot(0, [&] {
    if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->close();
    }
  });
  form->TestGpu1->trigger();
  ::unsetenv("KELVARA_VULKAN_LOADER");
  // Chinese: the meaning, the loader's own words after it in brackets.
  EXPECT_TRUE(shown.startsWith("没有可测试的显卡:\n无法使用 Vulkan 或显卡 (no Vulkan loader: /nonexistent/libvulkan.so.1"))
      << shown.toStdString();
  EXPECT_FALSE(form->TestGpu1->isChecked());
  EXPECT_EQ(form->Run().Options().tests, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The table shows what the view says, in the window's language; a missed cell stands out in red.
TEST(SelfTestBox, ShowsTheViewsTableAndMarksAMissedCell) {
  SelfTestMatrix matrix;
  matrix.tests = {"TQuickSort", "TCPUWarmer", "TVector"};
  matrix.kinds = {InjectedKind::NullWrite, InjectedKind::WrongResult};
  matrix.caught = {{true, true}, {true, false}, {true, true}};
  InstallTranslations(UiLanguage::English);
  TSelfTestBox box(matrix);
  const view::ResultsBoxView shown = view::SelfTestBoxOf(matrix, WindowLanguage());
  InstallTranslations(UiLanguage::Chinese);
  const TableTexts texts = TextsOf(*box.Table);
  EXPECT_EQ(texts.rows, QStringList({"Quick sort", "CPU heat load", "Vector test"}));
  EXPECT_EQ(texts.cells, QStringList({"caught", "caught", "caught", "MISSED", "caught", "caught"}));
  for (int column = 0; column < box.Table->columnCount(); ++column) {
    EXPECT_EQ(texts.columns[column].toStdString(), shown.table.columns[column].caption);
    EXPECT_EQ(box.Table->horizontalHeaderItem(column)->toolTip().toStdString(), shown.table.columns[column].description);
  }
  EXPECT_EQ(box.Table->item(1, 1)->background().color(), QColor(Qt::red));
  EXPECT_EQ(box.Table->item(0, 0)->background().style(), Qt::NoBrush);
  EXPECT_EQ(box.Table->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
  EXPECT_EQ(box.Table->selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_EQ(box.Verdict->text().toStdString(), shown.verdict);
  EXPECT_EQ(box.windowTitle(), "Self-Test");
  // The whole table at first; made smaller, the box scrolls it.
  box.show();
  EXPECT_EQ(box.Table->horizontalScrollBar()->maximum(), 0);
  box.resize(120, 90);
  QApplication::processEvents();
  EXPECT_GT(box.Table->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(box.Table->verticalScrollBar()->maximum(), 0);
}

// The window reads the counters where its runs read them: a fake server's tree through
// KELVARA_SYSFS, as the form is made.
class HardwareErrorsMenuTest : public MainFormTest {
 protected:
  void SetUp() override {
    WriteSysfs(sysfs_.path(), EdacServer);
    ASSERT_EQ(setenv("KELVARA_SYSFS", sysfs_.path().c_str(), 1), 0);
    AppendKernelRecords(kernelLog_, CorrectedMachineCheck);
    ASSERT_EQ(setenv("KELVARA_KMSG", kernelLog_.c_str(), 1), 0);
    MainFormTest::SetUp();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    unsetenv("KELVARA_SYSFS");
    setenv("KELVARA_KMSG", kernelLogBefore_.c_str(), 1);
  }
  // The box the menu item opens, closed again at once.
  QString ShownText() {
    QString shown;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->windowTitle() + "|" + box->text();
        box->close();
      }
    });
    form->HardwareErrors1->trigger();
    return shown;
  }
  TempDir sysfs_;
  std::filesystem::path kernelLog_ = sysfs_.path() / "kmsg";
  std::string kernelLogBefore_ = std::getenv("KELVARA_KMSG") ? std::getenv("KELVARA_KMSG") : "";
};

// In the window's language; English as kvstress --hardware-errors lists them.
TEST_F(HardwareErrorsMenuTest, ListsTheCountersOfEachModuleWithItsLabel) {
  EXPECT_EQ(form->HardwareErrors1->text(), "内存错误计数");
  QString shown = ShownText();
  EXPECT_TRUE(shown.startsWith("内存错误计数|")) << shown.toStdString();
  for (const char* line : {"内存控制器 mc0: 已纠正 2, 未纠正 0",
                           "  mc0/dimm1 \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\": 已纠正 2, 未纠正 0",
                           "  mc0/dimm3 \"CPU_SrcID#0_Ha#0_Chan#3_DIMM#0\": 已纠正 0, 未纠正 0"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << line << "\n" << shown.toStdString();

  InstallTranslations(UiLanguage::English);
  shown = ShownText();
  InstallTranslations(UiLanguage::Chinese);
  for (const char* line : {"memory controller mc0: corrected 2, uncorrected 0",
                           "  mc0/dimm1 \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\": corrected 2, uncorrected 0",
                           "  mc0/dimm3 \"CPU_SrcID#0_Ha#0_Chan#3_DIMM#0\": corrected 0, uncorrected 0"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << line << "\n" << shown.toStdString();
}

// Beside the counters, the machine checks the kernel log holds since boot.
TEST_F(HardwareErrorsMenuTest, ListsTheMachineChecksOfTheKernelLog) {
  const QString shown = ShownText();
  const std::string checks = std::string("内核日志中的机器检查(MCE):\n\n内核日志中的机器检查: 1\n  内核记录的硬件错误 (") +
                             CorrectedMachineCheckText + ")";
  EXPECT_TRUE(shown.endsWith(QString::fromStdString(checks))) << shown.toStdString();
}

// A machine check logged while the window's run goes on halts it with the MCE block.
TEST_F(HardwareErrorsMenuTest, AMachineCheckDuringTheWindowsRunHaltsItWithTheMceBlock) {
  RunOptions options = form->Run().Options();
  options.hardwareErrorInterval = std::chrono::milliseconds(0);
  form->Run().SetOptions(options);
  form->startsWorkers = false;
  Click(form->FlatSpeedButton1);
  AppendKernelRecords(kernelLog_, CorrectedMachineCheck);
  EXPECT_TRUE(WaitFor([&] { return ConsoleHas("Error message recieved from module MCE"); })) << Console().join('\n').toStdString();
  EXPECT_TRUE(ConsoleHas(QString::fromStdString(" Error: " + CorrectedMachineCheckText)));
}

// A rise while the window's run goes on halts it with the EDAC block, as in kvstress.
TEST_F(HardwareErrorsMenuTest, ARiseDuringTheWindowsRunHaltsItWithTheEdacBlock) {
  RunOptions options = form->Run().Options();
  options.hardwareErrorInterval = std::chrono::milliseconds(0);
  form->Run().SetOptions(options);
  form->startsWorkers = false;
  Click(form->FlatSpeedButton1);
  WriteSysfs(sysfs_.path(), {{"devices/system/edac/mc/mc0/ce_count", "5\n"},
                             {"devices/system/edac/mc/mc0/dimm1/dimm_ce_count", "5\n"}});
  EXPECT_TRUE(WaitFor([&] { return ConsoleHas("Error message recieved from module EDAC"); })) << Console().join('\n').toStdString();
  EXPECT_TRUE(ConsoleHas(" Error: corrected memory errors: +3 on DIMM \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\""));
}

}  // namespace
