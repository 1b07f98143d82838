/*
 * Creates a certificate file from texts entered in the program's windows. The file name comes
 * first, from a name dialog set through SetCertificateNameDialog or else from a save dialog. The
 * texts are then converted to GBK certificate bytes and built into a body with the current
 * creation line and a fresh salt line, and the body is written. Only platform::FileError from the
 * write is caught and shown in a message box; on success the console gets the banner and a
 * confirmation line.
 */
#include "certificates/CertificateWriter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "certificates/Certificate.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace {

// Opens in the program folder with the certificate suffix added, and does not ask before replacing
// an existing file. The name is empty when the dialog is cancelled or returns no file.
QString AskCertificateName(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Kelvara Certificates (*.kvc)"));
  dialog.setDefaultSuffix(QStringLiteral("kvc"));
  dialog.setDirectory(QString::fromStdString(platform::ProgramFolder()));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

TCertificateNameDialog& NameDialog() {
  static TCertificateNameDialog dialog;
  return dialog;
}

std::string Gbk(const QString& text) { return CertificateUserText(text.toStdString()); }

// SystemInfoLines throws std::invalid_argument unless exactly eleven fields are given. That
// exception passes out of CreateCertificateFile, which catches only platform::FileError.
TCertificateText CertificateTextOf(const QString& testedText, const QStringList& systemInfoFields,
                                   const QStringList& commentLines) {
  std::vector<std::string> fields;
  for (const QString& field : systemInfoFields) fields.push_back(field.toStdString());
  TCertificateText text;
  text.testedText = Gbk(testedText);
  text.systemInfoLines = SystemInfoLines(fields);
  for (const QString& line : commentLines) text.commentLines.push_back(Gbk(line));
  return text;
}

// Both texts are decoded as local 8-bit: the path as a file name, the reason as the platform's
// message.
void ShowCannotCreate(QWidget* parent, const platform::FileError& error) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                  QStringLiteral("Cannot create file %1").arg(QFile::decodeName(error.path().c_str())),
                  QMessageBox::Ok, parent);
  box.setInformativeText(QString::fromLocal8Bit(error.reason()));
  (void)box.exec();
}

}  // namespace

void SetCertificateNameDialog(TCertificateNameDialog dialog) { NameDialog() = std::move(dialog); }

TCertificateOutcome CreateCertificateFile(QWidget* parent, const TCertificateConsole& console,
                                          const QString& testedText,
                                          const QStringList& systemInfoFields,
                                          const QStringList& commentLines) {
  // Asking for the name first means a cancel builds and writes nothing.
  const QString name = NameDialog() ? NameDialog()(parent) : AskCertificateName(parent);
  if (name.isEmpty()) return TCertificateOutcome::Cancelled;

  const std::string salt = BuildSaltLine();
  const std::vector<std::string> body =
      BuildCertificateBody(CertificateTextOf(testedText, systemInfoFields, commentLines),
                           CreationLine(platform::LocalNow()), salt);
  try {
    // encodeName gives the file-name bytes that platform code expects; ShowCannotCreate decodes
    // them back for display.
    WriteCertificateFile(QFile::encodeName(name).toStdString(), body);
  } catch (const platform::FileError& error) {
    ShowCannotCreate(parent, error);
    return TCertificateOutcome::Failed;
  }
  // Reached only after the whole file was written.
  console.WriteBanner();
  console.AppendLine(QStringLiteral("Stability Certification Created"));
  return TCertificateOutcome::Created;
}
