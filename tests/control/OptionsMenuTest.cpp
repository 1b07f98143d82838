// The options menu's checked results (off by default, remembered between starts) and self-test
// table.

#include <QApplication>
#include <QScrollBar>
#include <QTableWidget>

#include "MainFormFixture.h"
#include "control/SelfTestBox.h"
#include "widgets/Language.h"
#include "workers/ResultCheck.h"

namespace {

// The menu item drives the shared ResultChecking switch, and a freshly built form reads its state
// back.
TEST_F(MainFormTest, CheckedResultsAreOffByDefaultAndRememberedBetweenStarts) {
  EXPECT_EQ(form->CheckResults1->text(), "校验结果");
  ASSERT_TRUE(form->CheckResults1->isCheckable());
  EXPECT_FALSE(form->CheckResults1->isChecked());
  EXPECT_FALSE(ResultChecking());

  form->CheckResults1->trigger();
  EXPECT_TRUE(ResultChecking());
  // Replacing the form stands for a restart, so the checked state has to live beyond the form.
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

// Expects every header and cell item of the table to be set.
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
  // The self-test box is modal and blocks trigger, so this zero-delay timer runs inside its event
  // loop, reads the table and closes it; with no such box active the texts stay empty and the
  // checks below fail.
  QTimer::singleShot(0, [&] {
    if (auto* box = dynamic_cast<TSelfTestBox*>(QApplication::activeModalWidget())) {
      shown = TextsOf(*box->Table);
      verdict = box->Verdict->text();
      box->close();
    }
  });
  form->SelfTest1->trigger();
  EXPECT_EQ(shown.rows, QStringList({"外围设备测试", "缓存测试", "快速分类", "浮点运算", "整数运算", "模块性测试",
                                     "CPU 热负荷", "内存测试", "向量运算测试"}));
  EXPECT_EQ(shown.columns, QStringList({"空指针写入", "整数除零", "浮点无效", "浮点溢出", "栈溢出", "内存分配失败",
                                        "中止", "错误结果"}));
  // Nine tests by eight fault kinds make 72 cells, each of them caught.
  EXPECT_EQ(shown.cells, QStringList(9 * 8, "已捕获"));
  EXPECT_EQ(verdict, "每个注入的故障都被捕获了.");
  EXPECT_FALSE(ResultChecking());  // the self-test gives the switch back
}

// In an English window the same table speaks English, and a missed cell stands out in red.
TEST(SelfTestBox, SpeaksTheWindowsLanguageAndMarksAMissedCell) {
  SelfTestMatrix matrix;
  matrix.tests = {"TQuickSort", "TCPUWarmer", "TVector"};
  matrix.kinds = {InjectedKind::NullWrite, InjectedKind::WrongResult};
  // Rows follow the tests and columns the kinds, so the false at row 1, column 1 is the one missed
  // cell.
  matrix.caught = {{true, true}, {true, false}, {true, true}};
  InstallTranslations(UiLanguage::English);
  TSelfTestBox box(matrix);
  // Chinese is restored before the table is read, which shows the box keeps the language it was
  // built in.
  InstallTranslations(UiLanguage::Chinese);
  const TableTexts texts = TextsOf(*box.Table);
  EXPECT_EQ(texts.rows, QStringList({"Quick sort", "CPU heat load", "Vector test"}));
  EXPECT_EQ(texts.columns, QStringList({"Null write", "Wrong result"}));
  EXPECT_EQ(texts.cells, QStringList({"caught", "caught", "caught", "MISSED", "caught", "caught"}));
  EXPECT_EQ(box.Table->item(1, 1)->background().color(), QColor(Qt::red));
  EXPECT_EQ(box.Table->item(0, 0)->background().style(), Qt::NoBrush);
  EXPECT_EQ(box.Verdict->text(), "Some injected faults were MISSED!");
  EXPECT_EQ(box.windowTitle(), "Self-Test");
  // The whole table at first; made smaller, the box scrolls it.
  box.show();
  // Shown at its own size the whole table fits, so there is no horizontal scrolling until the box
  // is shrunk.
  EXPECT_EQ(box.Table->horizontalScrollBar()->maximum(), 0);
  box.resize(120, 90);
  QApplication::processEvents();
  EXPECT_GT(box.Table->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(box.Table->verticalScrollBar()->maximum(), 0);
}

}  // namespace
