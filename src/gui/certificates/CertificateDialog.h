#pragma once
// TCreateCertificateForm: the dialog in which the user describes the tested machine after a
// run and creates a certificate from it, laid out and filled as core/view/CertificateView.h says.
// Processor, memory and user name are filled in each time the dialog is shown; the motherboard
// and the operating system are proposed while their fields are empty; the rest keeps what the
// user typed.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "core/sysinfo/SystemInfo.h"
#include "core/view/CertificateView.h"
#include "gui/certificates/CertificateWriter.h"

class QLabel;
class QShowEvent;
class TFlatEdit;
class TFlatMemo;
class TFlatSpeedButton;

class TCreateCertificateForm : public QWidget {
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

  // What the fields and the comment box hold, and what they are to show.
  view::CertificateEntries Entries() const;
  void Show(const view::CertificateEntries& entries);

  TRunningTimeText runningTimeText_;
  TCertificateConsole console_;
  QString testedGraphicsCard_;
  // What each showing reads: memory, user name and processor.
  TSystem system_;

  // The fields' captions and fields, in the order of view::CertificateFields().
  std::array<QLabel*, view::CertificateFieldCount> labels_{};
  std::array<TFlatEdit*, view::CertificateFieldCount> edits_{};
  TFlatMemo* Memo1 = nullptr;
  TFlatSpeedButton* FlatButton1 = nullptr;
  TFlatSpeedButton* FlatButton2 = nullptr;
};
