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

}  // namespace
