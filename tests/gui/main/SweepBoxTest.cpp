// The options menu's round of the sweep: on this sound machine a box that says no result was
// wrong; a box of findings names each one's kernel, CPU, seed, bits and conclusion, in the
// window's language.

#include <QApplication>
#include <QTableWidget>
#include <QTimer>

#include "MainFormFixture.h"
#include "gui/main/SweepBox.h"
#include "gui/widgets/Language.h"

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

TEST(SweepBox, ShowsEachFindingWithItsConclusionInTheWindowsLanguage) {
  sweep::Plan plan;
  plan.cpus = {{0, 0, 0}, {3, 0, 3}};
  plan.kernels = sweep::KernelsOf("integer,aes");
  sweep::Result result;
  sweep::Finding wrong{"aes", 3, 0x2a, {2048, 1, 0x10, 0x90}, "", {}};
  wrong.triage = {{3, 3, 3}, {0, 3, 0}, sweep::Classification::ThisCore, false};
  sweep::Finding both{"integer", 0, 0x7, {4096, 2, 1, 3}, "", {}};
  both.triage = {{0, 3, 2}, {3, 3, 1}, sweep::Classification::NotThisCore, false};
  result.findings = {wrong, both};
  InstallTranslations(UiLanguage::English);
  TSweepBox box(plan, result);
  InstallTranslations(UiLanguage::Chinese);
  EXPECT_EQ(box.windowTitle(), "Find the Core That Computes Wrong");
  EXPECT_EQ(box.Verdict->text(), "Wrong results! Each was replayed three times on its CPU and on another.");
  ASSERT_EQ(box.Table->rowCount(), 2);
  QStringList first, columns;
  for (int column = 0; column < box.Table->columnCount(); ++column) {
    first.append(box.Table->item(0, column)->text());
    columns.append(box.Table->horizontalHeaderItem(column)->text());
  }
  EXPECT_EQ(columns,
            QStringList({"Kernel", "CPU", "Seed", "Bits that differ", "Failing CPU", "Other CPU", "Conclusion"}));
  EXPECT_EQ(first, QStringList({"aes", "3", "0x000000000000002a", "7", "CPU 3: wrong 3 of 3", "CPU 0: wrong 0 of 3",
                                "This core computes wrong"}));
  EXPECT_EQ(box.Table->item(1, 6)->text(), "Not this core (memory path, or the program)");
  EXPECT_EQ(box.Table->item(1, 3)->text(), "1");
}

}  // namespace
