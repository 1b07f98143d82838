#include "gui/certificates/CertificateDialog.h"

#include <QLabel>
#include <QShowEvent>
#include <cstdint>
#include <iterator>
#include <utility>

#include "core/certificates/CertificateFields.h"
#include "core/platform/SystemFacts.h"
#include "core/sysinfo/CpuTable.h"
#include "gui/widgets/Flat.h"

namespace {

constexpr int kClientWidth = 376;
constexpr int kClientHeight = 472;
constexpr int kRowTop = 8;
constexpr int kRowPitch = 26;
constexpr int kFieldLeft = 80;
constexpr int kFieldWidth = 288;
constexpr int kFieldHeight = 20;

int RowTop(int row) { return kRowTop + row * kRowPitch; }

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, int row) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(8, RowTop(row) + 3, kFieldLeft - 12, kFieldHeight - 4);
  return label;
}

TFlatEdit* NewEdit(QWidget* parent, const char* name, int row) {
  auto* edit = new TFlatEdit(QString(), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(kFieldLeft, RowTop(row), kFieldWidth, kFieldHeight);
  return edit;
}

// A field the dialog fills in itself: shown greyed, never edited, skipped by Tab.
void MakeDetectedOnly(QLabel* label, TFlatEdit* edit) {
  label->setEnabled(false);
  edit->setEnabled(false);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
}

TFlatSpeedButton* NewButton(QWidget* parent, const char* name, const QString& caption, int left) {
  auto* button = new TFlatSpeedButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, 440, 75, 24);
  // Unlike the speed buttons of the main window, the dialog's buttons are in the tab order.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

// A field the machine can answer but the user may word otherwise: filled while it is empty, so
// that what the user typed stays from one showing to the next.
// A long text shows its beginning ("Debian GNU/Linux 12 ..."), not its end.
void ProposeIfEmpty(TFlatEdit* edit, const std::string& detected) {
  if (!edit->text().isEmpty()) return;
  edit->setText(QString::fromStdString(detected));
  edit->setCursorPosition(0);
}

}  // namespace

TCreateCertificateForm::TCreateCertificateForm(QWidget* owner, TRunningTimeText runningTimeText,
                                               TCertificateConsole console)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      runningTimeText_(std::move(runningTimeText)),
      console_(std::move(console)) {
  SetUpFlatWindow(this, QStringLiteral("CreateCertificateForm"), tr("创建一个鉴定"),
                  kClientWidth, kClientHeight);
  CreateControls();
  SetTabOrder();
  CentreOnScreen(this);
}

void TCreateCertificateForm::CreateControls() {
  Label1 = NewLabel(this, "Label1", tr("你的名字:"), 0);
  Edit1 = NewEdit(this, "Edit1", 0);
  Label10 = NewLabel(this, "Label10", tr("公司:"), 1);
  Edit9 = NewEdit(this, "Edit9", 1);
  Label2 = NewLabel(this, "Label2", tr("CPU:"), 2);
  Edit2 = NewEdit(this, "Edit2", 2);
  Label8 = NewLabel(this, "Label8", tr("CPU ID"), 3);
  Edit7 = NewEdit(this, "Edit7", 3);
  Label9 = NewLabel(this, "Label9", tr("厂商:"), 4);
  Edit8 = NewEdit(this, "Edit8", 4);
  Label12 = NewLabel(this, "Label12", tr("速度:"), 5);
  Edit11 = NewEdit(this, "Edit11", 5);
  Label3 = NewLabel(this, "Label3", tr("主板:"), 6);
  Edit3 = NewEdit(this, "Edit3", 6);
  Label11 = NewLabel(this, "Label11", tr("芯片组:"), 7);
  Edit10 = NewEdit(this, "Edit10", 7);
  Label7 = NewLabel(this, "Label7", tr("冷却:"), 8);
  Edit4 = NewEdit(this, "Edit4", 8);
  Label4 = NewLabel(this, "Label4", tr("内存:"), 9);
  Edit5 = NewEdit(this, "Edit5", 9);
  Label5 = NewLabel(this, "Label5", tr("OS:"), 10);
  Edit6 = NewEdit(this, "Edit6", 10);
  Label6 = NewLabel(this, "Label6", tr("注释:"), 11);

  MakeDetectedOnly(Label8, Edit7);
  MakeDetectedOnly(Label9, Edit8);
  MakeDetectedOnly(Label12, Edit11);

  Memo1 = new TFlatMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(false);
  Memo1->setTabChangesFocus(true);
  Memo1->setGeometry(kFieldLeft, RowTop(11), kFieldWidth, 430 - RowTop(11));

  FlatButton2 = NewButton(this, "FlatButton2", tr("取消"), 210);
  FlatButton1 = NewButton(this, "FlatButton1", tr("创建"), 293);
  connect(FlatButton1, &QPushButton::clicked, this, &TCreateCertificateForm::FlatButton1Click);
  connect(FlatButton2, &QPushButton::clicked, this, &TCreateCertificateForm::FlatButton2Click);
}

void TCreateCertificateForm::SetTabOrder() {
  QWidget* const chain[] = {Edit1, Edit9, Edit2, Edit3, Edit10,      Edit4,
                            Edit5, Edit6, Memo1, FlatButton1, FlatButton2};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) setTabOrder(chain[i], chain[i + 1]);
  Edit1->setFocus();
}

void TCreateCertificateForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (!event->spontaneous()) FormShow();
}

void TCreateCertificateForm::FormShow() {
  Edit5->setText(QString::fromStdString(MemoryFieldText(system_.totalPhysmemory())));
  Edit1->setText(QString::fromStdString(system_.Username()));
  TCpuDescription cpu;
  IdentifyCpu(cpu, system_);
  Edit2->setText(QString::fromLatin1(cpu.Name));
  Edit2->setCursorPosition(0);  // a long brand string shows its beginning
  Edit8->setText(QString::fromLatin1(cpu.Vendor));
  Edit11->setText(QString::fromStdString(SpeedFieldText(cpu.Speed)));
  Edit7->setText(QString::fromStdString(CpuIdFieldText(cpu.Family, cpu.Model)));
  ProposeIfEmpty(Edit3, platform::MotherboardName());
  ProposeIfEmpty(Edit6, platform::OperatingSystemName());
  // Like the detected facts, in English whatever the window's language: the certificate is the
  // same from either window.
  if (!testedGraphicsCard_.isEmpty() && Memo1->toPlainText().isEmpty())
    Memo1->setPlainText(QStringLiteral("Graphics card: ") + testedGraphicsCard_);
}

void TCreateCertificateForm::FlatButton1Click() {
  const std::optional<QString> testedTime = runningTimeText_ ? runningTimeText_() : QString();
  if (!testedTime) {
    close();
    return;
  }
  FillEmptyFields();
  const TCertificateOutcome outcome =
      CreateCertificateFile(this, console_, *testedTime, SystemInfoFields(), CommentLines());
  // After a file error the user has seen the message; the fields stay for another try.
  if (outcome != TCertificateOutcome::Failed) close();
}

void TCreateCertificateForm::FlatButton2Click() { close(); }

void TCreateCertificateForm::FillEmptyFields() {
  for (TFlatEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11})
    if (edit->text().isEmpty()) edit->setText(QStringLiteral("Unknown"));
  if (Memo1->toPlainText().isEmpty()) Memo1->setPlainText(QStringLiteral("None"));
}

QStringList TCreateCertificateForm::SystemInfoFields() const {
  QStringList fields;
  for (const TFlatEdit* edit : {Edit1, Edit9, Edit2, Edit7, Edit8, Edit11, Edit3, Edit10, Edit4, Edit5, Edit6})
    fields.append(edit->text());
  return fields;
}

QStringList TCreateCertificateForm::CommentLines() const {
  QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
  // A final line break starts no further line.
  if (lines.size() > 1 && lines.constLast().isEmpty()) lines.removeLast();
  return lines;
}
