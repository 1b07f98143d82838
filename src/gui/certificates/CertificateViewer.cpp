#include "gui/certificates/CertificateViewer.h"

#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>

#include "core/platform/Files.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/SystemReason.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QRect Rect(const view::Box& box) { return QRect(box.left, box.top, box.width, box.height); }

TFlatPanel* NewCaptionPanel(QWidget* parent, const char* name, const QString& caption,
                            const QRect& geometry) {
  auto* panel = new TFlatPanel(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setGeometry(geometry);
  auto* label = new QLabel(caption, panel);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(0, 0, geometry.width(), geometry.height());
  return panel;
}

}  // namespace

TCertificateViewForm::TCertificateViewForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
  const view::CertificateViewerCaptions captions = view::CertificateViewerCaptionsIn(WindowLanguage());
  const view::Size client = view::CertificateViewerClientSize();
  SetUpFlatWindow(this, QStringLiteral("CertificateViewForm"), Text(captions.title), client.width, client.height);
  CreateControls(captions);
  CentreOnScreen(this);
}

void TCertificateViewForm::CreateControls(const view::CertificateViewerCaptions& captions) {
  FlatPanel1 = NewCaptionPanel(this, "FlatPanel1", Text(captions.notice), Rect(view::CertificateNoticeBox()));
  FlatPanel2 = NewCaptionPanel(this, "FlatPanel2", Text(captions.verified), Rect(view::CertificateVerifiedBox()));

  FlatButton1 = new TFlatSpeedButton(Text(captions.close), FlatPanel2);
  FlatButton1->setObjectName(QStringLiteral("FlatButton1"));
  FlatButton1->setGeometry(Rect(view::CertificateCloseBox()));
  FlatButton1->setFocusPolicy(Qt::StrongFocus);
  connect(FlatButton1, &QPushButton::clicked, this, &TCertificateViewForm::FlatButton1Click);

  // The memo fills the area between the panels; the window's size is fixed, so once is enough.
  Memo1 = new TFlatMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setStyleSheet(QStringLiteral("TFlatMemo { background: palette(window); color: black; }"));
  Memo1->setGeometry(Rect(view::CertificateBodyBox()));

  Edit1 = new TFlatEdit(QString(), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->hide();
  connect(Edit1, &QLineEdit::textChanged, this, &TCertificateViewForm::Edit1Change);
}

void TCertificateViewForm::RequestCertificate(const QString& path) {
  Edit1->setText(path);
  // The program's only window has nothing to show: the user has been told why, and the
  // program ends without flashing up an empty viewer.
  if (closesProgram_ && Memo1->Lines().size() < view::FewestDisplayedLines) {
    QMetaObject::invokeMethod(qApp, [status = int(outcome_)] { QCoreApplication::exit(status); },
                              Qt::QueuedConnection);
    return;
  }
  show();
  raise();
  activateWindow();
}

void TCertificateViewForm::SetClosesProgram(bool closesProgram) { closesProgram_ = closesProgram; }

void TCertificateViewForm::Edit1Change(const QString& name) {
  // The field is emptied after every request, and the empty name closes the viewer; the
  // caller shows it again.
  if (name.isEmpty()) {
    close();
    return;
  }
  ShowVerified(name);
  // Emptied so that a request for the same file is again a change.
  Edit1->clear();
}

void TCertificateViewForm::ShowVerified(const QString& name) {
  // Whatever went before is never left on display under the caption "verified".
  Memo1->ClearLines();
  const view::CertificateViewing viewing =
      view::ViewCertificate(QFile::encodeName(name).toStdString(), name.toStdString(),
                            QFileInfo(name).fileName().toStdString(), closesProgram_, WindowLanguage(),
                            [](const platform::FileError& error) { return ReasonText(error).toStdString(); });
  setWindowTitle(Text(viewing.title));
  outcome_ = viewing.outcome;
  if (!viewing.error.empty()) ShowFileError(Text(viewing.error));
  if (viewing.outcome == view::ViewOutcome::Fake) ShowFakeMessage();
  QStringList lines;
  for (const std::string& line : viewing.lines) lines.append(Text(line));
  if (!lines.isEmpty()) Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TCertificateViewForm::ShowFakeMessage() {
  // In the language of the moment, as every text the request shows.
  const view::CertificateViewerCaptions captions = view::CertificateViewerCaptionsIn(WindowLanguage());
  QMessageBox box(QMessageBox::NoIcon, Text(captions.fakeTitle), Text(captions.fakeText), QMessageBox::Ok, this);
  (void)box.exec();
}

// As the application's general error handler shows it, and on standard error as well: a
// program started from a terminal or a script leaves its reason there.
void TCertificateViewForm::ShowFileError(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  (void)std::fflush(stderr);
  (void)QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
}

void TCertificateViewForm::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Closing or activating the window from inside a paint is unsafe; do it right after.
  if (paintCheckQueued_) return;
  paintCheckQueued_ = true;
  QMetaObject::invokeMethod(this, &TCertificateViewForm::FormPaint, Qt::QueuedConnection);
}

void TCertificateViewForm::FormPaint() {
  paintCheckQueued_ = false;
  if (Memo1->Lines().size() < view::FewestDisplayedLines) close();
  if (!isVisible() || isActiveWindow()) return;
  activateWindow();
  raise();
}

void TCertificateViewForm::FlatButton1Click() { close(); }

void TCertificateViewForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide is a minimise, not a close.
  if (closesProgram_ && !event->spontaneous())
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
