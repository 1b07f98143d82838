// The options menu's checked results (off by default, remembered between starts) and self-test.

#include <QApplication>
#include <QMessageBox>

#include "MainFormFixture.h"
#include "workers/ResultCheck.h"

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

TEST_F(MainFormTest, SelfTestShowsTheMatrixWithEveryCellCaught) {
  EXPECT_EQ(form->SelfTest1->text(), "自检");
  QString shown;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->close();
    }
  });
  form->SelfTest1->trigger();
  EXPECT_TRUE(shown.contains("TQuickSort")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("wrong result"));
  EXPECT_FALSE(shown.contains("MISSED"));
  EXPECT_TRUE(shown.contains("Every injected fault was caught."));
  EXPECT_FALSE(ResultChecking());  // the self-test gives the switch back
}

}  // namespace
