#pragma once
// TCreateCertificateForm: the dialog in which the user describes the tested machine after a
// run and creates a certificate from it. Processor, memory and user name are filled in each
// time the dialog is shown; the motherboard and the operating system are proposed while their
// fields are empty; the rest keeps what the user typed.

#include <QString>
#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/sysinfo/SystemInfo.h"
#include "gui/certificates/CertificateWriter.h"

class QLabel;
class QShowEvent;
class TFlatEdit;
class TFlatMemo;
class TFlatSpeedButton;

class TCreateCertificateForm : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TCreateCertificateForm)

 public:
  // The tested time of the run a certificate may be written for, asked when Create is
  // pressed; none while no run allows a certificate (a run goes, or the last one did not
  // qualify), and then Create writes nothing.
  using TRunningTimeText = std::function<std::optional<QString>()>;

  // owner: the main window. The dialog is a window of its own either way.
  TCreateCertificateForm(QWidget* owner, TRunningTimeText runningTimeText,
                         TCertificateConsole console);

  // The graphics card that the run of the certificate tested (empty: none). Showing the dialog
  // proposes it in an empty comment box ("Graphics card: ..."), so that the certificate says
  // the card was tested too, within the comment lines the certificate already has.
  void SetTestedGraphicsCard(const QString& name) { testedGraphicsCard_ = name; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();

  void FormShow();
  void FlatButton1Click();
  void FlatButton2Click();

  // Empty fields become "Unknown" and an empty comment box "None", visibly.
  void FillEmptyFields();
  // The field texts in the order of the certificate's system-information lines.
  QStringList SystemInfoFields() const;
  QStringList CommentLines() const;

  TRunningTimeText runningTimeText_;
  TCertificateConsole console_;
  QString testedGraphicsCard_;
  // What each showing reads: memory, user name and processor.
  TSystem system_;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
  TFlatEdit* Edit1 = nullptr;
  TFlatEdit* Edit2 = nullptr;
  TFlatEdit* Edit3 = nullptr;
  TFlatEdit* Edit4 = nullptr;
  TFlatEdit* Edit5 = nullptr;
  TFlatEdit* Edit6 = nullptr;
  TFlatEdit* Edit7 = nullptr;
  TFlatEdit* Edit8 = nullptr;
  TFlatEdit* Edit9 = nullptr;
  TFlatEdit* Edit10 = nullptr;
  TFlatEdit* Edit11 = nullptr;
  TFlatMemo* Memo1 = nullptr;
  TFlatSpeedButton* FlatButton1 = nullptr;
  TFlatSpeedButton* FlatButton2 = nullptr;
};
