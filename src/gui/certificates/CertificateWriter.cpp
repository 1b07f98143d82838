#include "gui/certificates/CertificateWriter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "core/certificates/Certificate.h"
#include "core/platform/Files.h"
#include "core/view/CertificateView.h"
#include "gui/widgets/FileFolders.h"
#include "gui/widgets/SystemReason.h"

namespace {

QString AskCertificateName(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QString::fromStdString(view::CertificateFilesFilter(WindowLanguage())));
  dialog.setDefaultSuffix(QStringLiteral("kvc"));
  dialog.setDirectory(StartingFolder(CertificateFiles));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  RememberFolderOf(CertificateFiles, dialog.selectedFiles().constFirst());
  return dialog.selectedFiles().constFirst();
}

TCertificateNameDialog& NameDialog() {
  static TCertificateNameDialog dialog;
  return dialog;
}

std::vector<std::string> Utf8Texts(const QStringList& texts) {
  std::vector<std::string> utf8;
  for (const QString& text : texts) utf8.push_back(text.toStdString());
  return utf8;
}

void ShowCannotCreate(QWidget* parent, const platform::FileError& error) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                  QString::fromStdString(view::CannotCreateText(error.path(), WindowLanguage())),
                  QMessageBox::Ok, parent);
  box.setInformativeText(ReasonText(error));
  (void)box.exec();
}

}  // namespace

void SetCertificateNameDialog(TCertificateNameDialog dialog) { NameDialog() = std::move(dialog); }

TCertificateOutcome CreateCertificateFile(QWidget* parent, const TCertificateConsole& console,
                                          const QString& testedText,
                                          const QStringList& systemInfoFields,
                                          const QStringList& commentLines) {
  const QString name = NameDialog() ? NameDialog()(parent) : AskCertificateName(parent);
  if (name.isEmpty()) return TCertificateOutcome::Cancelled;

  try {
    WriteCertificate(QFile::encodeName(name).toStdString(), testedText.toStdString(),
                     Utf8Texts(systemInfoFields), Utf8Texts(commentLines));
  } catch (const platform::FileError& error) {
    ShowCannotCreate(parent, error);
    return TCertificateOutcome::Failed;
  }
  console.WriteBanner();
  console.AppendLine(QString::fromStdString(view::CertificateCreatedLine(WindowLanguage())));
  return TCertificateOutcome::Created;
}
