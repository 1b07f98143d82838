#include "gui/main/AboutWindow.h"

#include <QMouseEvent>
#include <QShowEvent>

#include "gui/main/Shell.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/SystemReason.h"

namespace {

constexpr int kClientWidth = 349;
constexpr int kClientHeight = 236;

}  // namespace

TLinkLabel::TLinkLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
  adjustSize();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick();
}

TAboutForm::TAboutForm(QWidget* mainForm, const QStringList& credits)
    : QWidget(mainForm, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mainForm_(mainForm),
      texts_(view::AboutTextsIn(WindowLanguage())) {
  SetUpFlatWindow(this, QStringLiteral("AboutForm"), QString::fromStdString(texts_.title), kClientWidth,
                  kClientHeight);
  CreateControls();
  FormCreate(credits);
}

void TAboutForm::CreateControls() {
  Memo1 = new TFlatMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(0, 0, kClientWidth, 176);
  MakeBorderless(Memo1);

  Label1 = new TLinkLabel(QString::fromStdString(texts_.homePage), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(8, 184);
  Label1->OnClick = [this] { Label1Click(); };
  Label2 = new TLinkLabel(QString::fromStdString(texts_.makerMail), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(8, 204);
  Label2->OnClick = [this] { Label2Click(); };

  FlatButton1 = new TFlatSpeedButton(QString::fromStdString(texts_.ok), this);
  FlatButton1->setObjectName(QStringLiteral("FlatButton1"));
  FlatButton1->setGeometry(kClientWidth - 83, kClientHeight - 33, 75, 25);
  connect(FlatButton1, &QPushButton::clicked, this, [this] { FlatButton1Click(); });
}

void TAboutForm::FormCreate(const QStringList& credits) {
  Memo1->setPlainText(credits.join(QLatin1Char('\n')));
}

void TAboutForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TAboutForm::FormShow() { move(mainForm_->pos()); }

void TAboutForm::Label1Click() { (void)ShellOpen(QUrl(kHomePage)); }

void TAboutForm::Label2Click() { (void)ShellOpen(QUrl(kMakerMail)); }

void TAboutForm::FlatButton1Click() { close(); }
