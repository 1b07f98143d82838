// The display throttle of the score fields and status texts, and the group box that leaves its
// caption out of the paints that do not reach it. Offscreen, with the paints counted per control.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/widgets/DisplayThrottle.h"
#include "gui/widgets/Flat.h"
#include "support/PaintCounter.h"

namespace {

// A window laid out like the main window's monitor: display fields and a label in a flat box.
class DisplayThrottleTest : public testing::Test {
 protected:
  void SetUp() override {
    window.setStyleSheet(FlatStyleSheet());
    window.resize(200, 120);
    box = new TFlatGroupBox(QStringLiteral("性能监控"), &window);
    box->setGeometry(5, 5, 150, 100);
    for (int k = 0; k < 2; ++k) {
      fields[k] = new TFlatEdit(QStringLiteral("0"), box);
      fields[k]->setReadOnly(true);
      MakeBorderless(fields[k]);
      fields[k]->setGeometry(80, 20 + 20 * k, 60, 13);
    }
    label = new QLabel(QStringLiteral("否"), box);
    label->setGeometry(10, 70, 120, 14);
    box->setEnabled(false);  // display only, as in the main window: no field takes the focus
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintPending();
  }

  // Paints now whatever asked for a paint.
  void PaintPending() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

  QWidget window;
  TFlatGroupBox* box = nullptr;
  TFlatEdit* fields[2] = {};
  QLabel* label = nullptr;
};

TEST_F(DisplayThrottleTest, WhileHeldTheLatestTextsShowTogetherAtTheEndOfTheInterval) {
  TDisplayThrottle throttle(&window, 100);
  throttle.SetHeld(true);
  int shown = 0;
  QObject::connect(fields[0], &QLineEdit::textChanged, [&] { ++shown; });
  PaintCounter painted(fields[0]);

  for (int report = 1; report <= 50; ++report) {
    throttle.SetText(fields[0], QString::number(report) + ".00");
    throttle.SetText(label, QStringLiteral("%1 秒").arg(report));
  }
  EXPECT_EQ(fields[0]->text(), "0") << "held: nothing shows before the interval ends";
  EXPECT_EQ(label->text(), "否");

  ASSERT_TRUE(QTest::qWaitFor([&] { return painted.lastPainted == "50.00"; }));
  EXPECT_EQ(label->text(), "50 秒");
  EXPECT_EQ(shown, 1) << "only the latest of the 50 texts was shown";
  EXPECT_EQ(painted.paints, 1);
}

TEST_F(DisplayThrottleTest, AControlWhoseShownTextStaysTheSameIsNotPaintedAgain) {
  TDisplayThrottle throttle(&window, 60000);
  throttle.SetHeld(true);
  PaintCounter same(fields[0]), changed(fields[1]), sameLabel(label);

  throttle.SetText(fields[0], QStringLiteral("5.00"));  // and back before it showed
  throttle.SetText(fields[0], QStringLiteral("0"));
  throttle.SetText(label, QStringLiteral("否"));
  throttle.SetText(fields[1], QStringLiteral("7.25"));
  throttle.Flush();
  PaintPending();

  EXPECT_EQ(changed.paints, 1) << "the paint ran";
  EXPECT_EQ(changed.lastPainted, "7.25");
  EXPECT_EQ(same.paints, 0);
  EXPECT_EQ(sameLabel.paints, 0);
}

TEST_F(DisplayThrottleTest, NotHeldATextShowsAtOnceAndReleasingShowsWhatWaited) {
  TDisplayThrottle throttle(&window, 60000);
  throttle.SetText(fields[0], QStringLiteral("1.00"));
  EXPECT_EQ(fields[0]->text(), "1.00");

  throttle.SetHeld(true);
  throttle.SetText(fields[0], QStringLiteral("2.00"));
  throttle.SetText(label, QStringLiteral("停止..."));
  EXPECT_EQ(fields[0]->text(), "1.00");
  throttle.SetHeld(false);
  EXPECT_EQ(fields[0]->text(), "2.00");
  EXPECT_EQ(label->text(), "停止...");
}

// Reports that keep coming for many controls: one interval after the first of them waited,
// every control shows the texts of one and the same burst. An interval per control, or one that
// starts again with each text, would leave controls behind (or show nothing at all).
TEST_F(DisplayThrottleTest, ABurstForManyControlsShowsWithinOneInterval) {
  TDisplayThrottle throttle(&window, 50);
  throttle.SetHeld(true);
  std::vector<QLabel*> labels;
  for (int k = 0; k < 12; ++k) labels.push_back(new QLabel(QStringLiteral("否"), box));
  int burst = 0;
  const auto sendBurst = [&] {
    ++burst;
    for (QLabel* each : labels) throttle.SetText(each, QString::number(burst));
  };
  sendBurst();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (labels.front()->text() != "否") return true;
    sendBurst();
    return false;
  }));
  const QString shown = labels.front()->text();
  for (QLabel* each : labels) EXPECT_EQ(each->text(), shown);
}

// The box's pixels after a paint that leaves the caption out are those of a whole repaint: the
// caption is neither lost nor drawn wrongly, whether or not the paint reaches it.
TEST_F(DisplayThrottleTest, AGroupBoxLooksTheSameWhicheverPartOfItIsPainted) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect caption = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  ASSERT_FALSE(caption.isEmpty());
  const QRect beside = fields[0]->geometry();
  ASSERT_FALSE(beside.intersects(caption));

  const auto onScreen = [this] { return window.screen()->grabWindow(window.winId()).toImage(); };
  window.repaint();
  const QImage whole = onScreen();
  for (const QRect& region : {beside, caption, caption.adjusted(caption.width() / 2, 0, 0, 0)}) {
    SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height()).toStdString());
    box->repaint(region);
    EXPECT_EQ(onScreen(), whole);
  }
  box->setTitle(QString());
  window.repaint();
  EXPECT_NE(onScreen(), whole) << "the caption was never drawn";
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
