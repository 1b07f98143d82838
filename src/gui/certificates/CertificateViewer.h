#pragma once
// TCertificateViewForm: the certificate viewer, as core/view/CertificateView.h says. It unscrambles a certificate in memory,
// recomputes the four digests over its body and shows the body only when all four match the
// stored digest lines; otherwise it tells the user that the certificate is fake. Viewing
// never changes the file.

#include <QString>
#include <QWidget>

#include "core/view/CertificateView.h"

class QHideEvent;
class QPaintEvent;
class TFlatEdit;
class TFlatMemo;
class TFlatPanel;
class TFlatSpeedButton;

class TCertificateViewForm : public QWidget {
 public:
  explicit TCertificateViewForm(QWidget* owner);

  // Loads and checks the certificate at path, then shows the viewer in front. A request for
  // the same file as the one before is processed again.
  void RequestCertificate(const QString& path);

  // For a program started to view one certificate: the viewer is its only window, so closing
  // the viewer, by any means, ends the program. A certificate that cannot be shown ends it at
  // once, with status 1 when it is fake and 2 when the file is unusable.
  void SetClosesProgram(bool closesProgram);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CreateControls(const view::CertificateViewerCaptions& captions);

  void Edit1Change(const QString& name);
  void FormPaint();
  void FlatButton1Click();

  // Reads, verifies and displays one certificate, or tells why it cannot be displayed.
  void ShowVerified(const QString& name);
  void ShowFakeMessage();
  void ShowFileError(const QString& message);

  // What the last request came to, as a program's exit status.
  view::ViewOutcome outcome_ = view::ViewOutcome::Shown;
  bool closesProgram_ = false;
  bool paintCheckQueued_ = false;

  TFlatPanel* FlatPanel1 = nullptr;
  TFlatMemo* Memo1 = nullptr;
  TFlatPanel* FlatPanel2 = nullptr;
  TFlatSpeedButton* FlatButton1 = nullptr;
  TFlatEdit* Edit1 = nullptr;
};
