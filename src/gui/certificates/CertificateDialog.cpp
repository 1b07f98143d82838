#include "gui/certificates/CertificateDialog.h"

#include <QLabel>
#include <QShowEvent>
#include <utility>
#include <vector>

#include "gui/widgets/Flat.h"
#include "gui/widgets/SystemReason.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

void Place(QWidget* widget, const char* name, const view::Box& box) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(box.left, box.top, box.width, box.height);
}

// A field the dialog fills in itself: shown greyed, never edited, skipped by Tab.
void MakeDetectedOnly(QLabel* label, TFlatEdit* edit) {
  label->setEnabled(false);
  edit->setEnabled(false);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
}

TFlatSpeedButton* NewButton(QWidget* parent, const char* name, const std::string& caption, const view::Box& box) {
  auto* button = new TFlatSpeedButton(Text(caption), parent);
  Place(button, name, box);
  // Unlike the speed buttons of the main window, the dialog's buttons are in the tab order.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

TCreateCertificateForm::TCreateCertificateForm(QWidget* owner, TRunningTimeText runningTimeText,
                                               TCertificateConsole console)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      runningTimeText_(std::move(runningTimeText)),
      console_(std::move(console)) {
  const view::Size client = view::CertificateFormClientSize();
  SetUpFlatWindow(this, QStringLiteral("CreateCertificateForm"),
                  Text(view::CertificateFormCaptionsIn(WindowLanguage()).title), client.width, client.height);
  CreateControls();
  SetTabOrder();
  CentreOnScreen(this);
}

void TCreateCertificateForm::CreateControls() {
  const view::CertificateFormCaptions captions = view::CertificateFormCaptionsIn(WindowLanguage());
  for (std::size_t row = 0; row < view::CertificateFieldCount; ++row) {
    const view::CertificateField& field = view::CertificateFields()[row];
    labels_[row] = new QLabel(Text(captions.fields[row]), this);
    Place(labels_[row], field.label, view::CertificateLabelBox(row));
    edits_[row] = new TFlatEdit(QString(), this);
    Place(edits_[row], field.edit, view::CertificateEditBox(row));
    if (field.detected) MakeDetectedOnly(labels_[row], edits_[row]);
  }
  Place(new QLabel(Text(captions.comment), this), view::CommentLabelName,
        view::CertificateLabelBox(view::CertificateFieldCount));

  Memo1 = new TFlatMemo(this);
  Place(Memo1, view::CommentBoxName, view::CertificateCommentBox());
  Memo1->setReadOnly(false);
  Memo1->setTabChangesFocus(true);

  FlatButton2 = NewButton(this, view::CancelButtonName, captions.cancel, view::CertificateCancelBox());
  FlatButton1 = NewButton(this, view::CreateButtonName, captions.create, view::CertificateCreateBox());
  connect(FlatButton1, &QPushButton::clicked, this, &TCreateCertificateForm::FlatButton1Click);
  connect(FlatButton2, &QPushButton::clicked, this, &TCreateCertificateForm::FlatButton2Click);
}

void TCreateCertificateForm::SetTabOrder() {
  const std::vector<const char*> order = view::CertificateTabOrder();
  for (std::size_t i = 0; i + 1 < order.size(); ++i)
    setTabOrder(findChild<QWidget*>(order[i]), findChild<QWidget*>(order[i + 1]));
  findChild<QWidget*>(order.front())->setFocus();
}

void TCreateCertificateForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (!event->spontaneous()) FormShow();
}

void TCreateCertificateForm::FormShow() {
  view::CertificateEntries entries = Entries();
  view::FillOnShowing(entries, view::DetectFacts(system_), testedGraphicsCard_.toStdString());
  Show(entries);
}

view::CertificateEntries TCreateCertificateForm::Entries() const {
  view::CertificateEntries entries;
  for (std::size_t row = 0; row < view::CertificateFieldCount; ++row) entries.fields[row] = edits_[row]->text().toStdString();
  entries.comment = Memo1->toPlainText().toStdString();
  return entries;
}

// A field whose text changes shows its beginning ("Debian GNU/Linux 12 ..."), not its end.
void TCreateCertificateForm::Show(const view::CertificateEntries& entries) {
  for (std::size_t row = 0; row < view::CertificateFieldCount; ++row) {
    const QString text = Text(entries.fields[row]);
    if (edits_[row]->text() == text) continue;
    edits_[row]->setText(text);
    edits_[row]->setCursorPosition(0);
  }
  if (Memo1->toPlainText() != Text(entries.comment)) Memo1->setPlainText(Text(entries.comment));
}

void TCreateCertificateForm::FlatButton1Click() {
  const std::optional<QString> testedTime = runningTimeText_ ? runningTimeText_() : QString();
  if (!testedTime) {
    close();
    return;
  }
  view::CertificateEntries entries = Entries();
  view::FillEmptyEntries(entries);
  Show(entries);
  QStringList fields, comment;
  for (const std::string& field : entries.fields) fields.append(Text(field));
  for (const std::string& line : view::CommentLines(entries.comment)) comment.append(Text(line));
  const TCertificateOutcome outcome = CreateCertificateFile(this, console_, *testedTime, fields, comment);
  // After a file error the user has seen the message; the fields stay for another try.
  if (outcome != TCertificateOutcome::Failed) close();
}

void TCreateCertificateForm::FlatButton2Click() { close(); }
