// The options menu's round of the sweep: on this sound machine a box that says no result was
// wrong; a box of findings names each one's kernel, CPU, seed, bits and conclusion, in the
// window's language.

#include <QApplication>
#include <QTableWidget>
#include <QTimer>

#include "MainFormFixture.h"
#include "gui/main/SweepBox.h"
#include "gui/widgets/SystemReason.h"

namespace {

TEST_F(MainFormTest, ARoundOfTheSweepOnASoundMachineFindsNoWrongResult) {
  EXPECT_EQ(form->Sweep1->text(), "查找计算错误的核心");
  QString verdict;
  int rows = -1;
  bool tableShown = true;
  QTimer::singleShot(0, [&] {
    if (auto* box = dynamic_cast<TSweepBox*>(QApplication::activeModalWidget())) {
      verdict = box->Verdict->text();
      rows = box->Table->rowCount();
      tableShown = box->Table->isVisible();
      box->close();
    }
  });
  form->Sweep1->trigger();
  EXPECT_TRUE(verdict.startsWith("没有错误结果: ")) << verdict.toStdString();
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(tableShown);
}

// A box of findings shows what the view says of them: its title, verdict, columns and cells.
TEST(SweepBox, ShowsEachFindingAsTheViewSays) {
  sweep::Plan plan;
  plan.cpus = {{0, 0, 0}, {3, 0, 3}};
  plan.kernels = sweep::KernelsOf("integer,aes");
  sweep::Result result;
  sweep::Finding wrong{"aes", 3, 0x2a, {2048, 1, 0x10, 0x90}, "", {}};
  wrong.triage = {{3, 3, 3}, {0, 3, 0}, sweep::Classification::ThisCore, false};
  result.findings = {wrong};
  TSweepBox box(plan, result);
  const view::ResultsBoxView shown = view::SweepBoxOf(plan, result, WindowLanguage());
  EXPECT_EQ(box.windowTitle().toStdString(), shown.title);
  EXPECT_EQ(box.Verdict->text().toStdString(), shown.verdict);
  ASSERT_EQ(box.Table->rowCount(), 1);
  ASSERT_EQ(box.Table->columnCount(), int(shown.table.columns.size()));
  for (int column = 0; column < box.Table->columnCount(); ++column) {
    EXPECT_EQ(box.Table->horizontalHeaderItem(column)->text().toStdString(), shown.table.columns[column].caption);
    EXPECT_EQ(box.Table->item(0, column)->text().toStdString(), shown.table.rows[0].cells[column].text);
  }
  EXPECT_EQ(box.Table->item(0, 6)->text(), "这个核心计算错误");
}

}  // namespace
