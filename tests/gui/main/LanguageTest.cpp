// The windows in both languages: every caption fits its control, and the run's texts are
// shown translated while what the run writes stays Chinese.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "gui/certificates/CertificateViewer.h"
#include "gui/certificates/CertificateDialog.h"
#include "gui/charts/ChartForm.h"
#include "gui/main/PerCoreWindow.h"
#include "gui/widgets/RunCaptions.h"
#include "gui/main/MainWindow.h"
#include "gui/main/AboutWindow.h"
#include "core/platform/Files.h"
#include "support/TempDir.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/Language.h"

namespace {

const char* LanguageName(UiLanguage language) { return language == UiLanguage::English ? "English" : "Chinese"; }

}  // namespace

void PrintTo(UiLanguage language, std::ostream* out) { *out << LanguageName(language); }

namespace {

// The style option of a group box as QGroupBox fills it for its title (its own filling is
// protected).
QStyleOptionGroupBox GroupBoxOption(const QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.textAlignment = box->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  if (box->isFlat()) option.features |= QStyleOptionFrame::Flat;
  return option;
}

// The rectangle a button's style gives its text (the element of its kind of button).
QRect ButtonContents(const QAbstractButton* button, QStyle::SubElement element) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(element, &option, button);
}

// Where the control draws its text, in its parent's coordinates, and the room it has for it;
// nothing for a control without text.
struct TextPlace {
  QRect text;
  QRect room;
};

QRect AlignedText(const QRect& room, int width, Qt::Alignment alignment) {
  int left = room.left();
  if (alignment & Qt::AlignHCenter) left = room.left() + (room.width() - width) / 2;
  else if (alignment & Qt::AlignRight) left = room.right() + 1 - width;
  return {left, room.top(), width, room.height()};
}

std::optional<TextPlace> PlaceOfText(const QWidget* control) {
  const QFontMetrics metrics(control->font());
  QRect room;
  QString text;
  Qt::Alignment alignment = Qt::AlignLeft;
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    text = label->text();
    room = label->contentsRect();
    alignment = label->alignment();
  } else if (const auto* radio = qobject_cast<const QRadioButton*>(control)) {
    text = radio->text();
    room = ButtonContents(radio, QStyle::SE_RadioButtonContents);
  } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    text = button->text();
    room = ButtonContents(button, QStyle::SE_PushButtonContents);
    alignment = Qt::AlignHCenter;
  } else if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
    const QStyleOptionGroupBox option = GroupBoxOption(box);
    text = box->title();
    const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    room = QRect(title.left(), title.top(), box->width() - title.left(), title.height());
  }
  if (text.isEmpty()) return std::nullopt;
  const QPoint origin = control->pos();
  const QRect drawn = AlignedText(room, metrics.horizontalAdvance(text), alignment);
  return TextPlace{drawn.translated(origin), room.translated(origin)};
}

// What a sibling covers: its text only when it has one (a caption panel's label spans the whole
// panel), the controls inside a borderless container without a caption, else the whole control.
QRect DrawnPart(const QWidget* sibling) {
  if (const std::optional<TextPlace> text = PlaceOfText(sibling)) return text->text;
  if (sibling->property("borderless").toBool()) return sibling->childrenRect().translated(sibling->pos());
  return sibling->geometry();
}

// The least room between a text and its neighbours, so that no two texts read as one.
constexpr int kGap = 3;

// The text of control fits its room and keeps clear of its siblings.
void ExpectTextFits(const QWidget* control) {
  const std::optional<TextPlace> place = PlaceOfText(control);
  if (!place) return;
  const QString name = control->window()->objectName() + '/' + control->objectName();
  EXPECT_TRUE(place->room.contains(place->text))
      << name.toStdString() << ": " << place->text.width() << " pixels of text in " << place->room.width();
  for (const QObject* other : control->parent()->children()) {
    const auto* sibling = qobject_cast<const QWidget*>(other);
    if (!sibling || sibling == control || sibling->isHidden()) continue;
    EXPECT_FALSE(DrawnPart(sibling).intersects(place->text.adjusted(-kGap, 0, kGap, 0)))
        << name.toStdString() << " runs into " << sibling->metaObject()->className() << ' '
        << sibling->objectName().toStdString();
  }
}

// Shows the window (offscreen) for its final geometry, then checks every control it shows.
void ExpectEveryTextFits(QWidget* window) {
  window->show();
  for (const QWidget* control : window->findChildren<QWidget*>())
    if (control->isVisible()) ExpectTextFits(control);
  window->hide();
}

// The wrapped text of a memo fits its visible area without scrolling.
void ExpectMemoTextFits(const QPlainTextEdit* memo) {
  const int margin = int(memo->document()->documentMargin());
  const QRect area = memo->viewport()->rect().adjusted(margin, margin, -margin, -margin);
  const QRect needed = QFontMetrics(memo->font()).boundingRect(QRect(area.topLeft(), QSize(area.width(), 1000)),
                                                               Qt::TextWordWrap, memo->toPlainText());
  EXPECT_LE(needed.height(), area.height()) << memo->toPlainText().toStdString();
}

class LanguageTest : public testing::TestWithParam<UiLanguage> {
 protected:
  void SetUp() override {
    AimDrivesAt(dir_);
    platform::OverrideProgramFolder(dir_.Sub("program").string());
    InstallTranslations(GetParam());
    form = std::make_unique<TMainForm>();
    form->show();
  }

  void TearDown() override {
    form.reset();
    InstallTranslations(UiLanguage::Chinese);
    platform::OverrideProgramFolder("");
  }

  TempDir dir_;
  std::unique_ptr<TMainForm> form;
};

TEST_P(LanguageTest, EveryCaptionFitsItsControl) {
  for (QWidget* window : std::vector<QWidget*>{form.get(), form->AboutForm, form->CreateCertificateForm,
                                               form->CertificateViewForm, form->ChartForm, form->PerCoreForm}) {
    SCOPED_TRACE(window->objectName().toStdString());
    ExpectEveryTextFits(window);
  }
}

// The captions that the run changes, each at its longest.
TEST_P(LanguageTest, TheCaptionsOfTheRunFitTheirControls) {
  for (const RunStatus status : {RunStatus::Waiting, RunStatus::Starting, RunStatus::Testing, RunStatus::HeatLoad,
                                 RunStatus::Troubleshooting, RunStatus::Stopping, RunStatus::Closing}) {
    form->Status->setText(StatusCaption(status));
    ExpectTextFits(form->Status);
  }
  for (const bool next : {false, true}) {
    form->FlatSpeedButton1->setText(StartCaption(next));
    ExpectTextFits(form->FlatSpeedButton1);
  }
  form->Label1->setText(ElapsedCaption("11 月, 29 天, 23 时, 59 分, 59 秒"));
  ExpectTextFits(form->Label1);
  for (QAbstractButton* mode : {form->FlatRadioButton1, form->FlatRadioButton3, form->FlatRadioButton4}) {
    mode->click();
    ExpectMemoTextFits(form->Memo1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageTest, testing::Values(UiLanguage::Chinese, UiLanguage::English),
                         [](const testing::TestParamInfo<UiLanguage>& info) { return LanguageName(info.param); });

// The run's lines as the console shows them: Chinese as the run wrote them, English translated,
// except the fault block, which reads the same in both.
TEST(RunCaptions, ConsoleLinesAndElapsedTimeFollowTheLanguage) {
  struct Case {
    std::string written;
    QString english;
  };
  const Case cases[] = {
      {"测试开始于         12:00:05, 2026-12-13", "Testing started at    12:00:05, 2026-12-13"},
      {"发现故障结束于              8:01:02, 13.12.2026", "Troubleshooting ended at      8:01:02, 13.12.2026"},
      {"想要继续下个测试请按 下个             .", "Press Next to go on to the next test."},
      {" -缓存测试  ", " -Cache test"},
      {"测试停止.", "Testing Stopped."},
      {"10 秒后仍未停止: TCache, TPrime", "Not stopped after 10 s: TCache, TPrime"},
      {"Error message recieved from module TCache", "Error message recieved from module TCache"},
      {"Testing Stopped, your system is unstable.", "Testing Stopped, your system is unstable."},
      {"测试开始", "测试开始"},  // only a marker's whole caption is one
  };
  for (const UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
    InstallTranslations(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.written);
      const QString expected = language == UiLanguage::English ? c.english : QString::fromStdString(c.written);
      EXPECT_EQ(ConsoleLineText(c.written), expected) << LanguageName(language);
    }
  }
  InstallTranslations(UiLanguage::English);
  EXPECT_EQ(ElapsedCaption("1 年, 2 月, 3 天, 4 时, 5 分, 6 秒"), "1 yr, 2 mo, 3 d, 4 h, 5 min, 6 s");
  EXPECT_EQ(ElapsedCaption("否"), "none");
  EXPECT_EQ(ElapsedCaption(""), "");
  InstallTranslations(UiLanguage::Chinese);
  EXPECT_EQ(ElapsedCaption("4 时, 5 分"), "4 时, 5 分");
}

}  // namespace
