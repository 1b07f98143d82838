// CreateCertificateFile offscreen: the file, the console lines, the message box of a file
// that cannot be written, cancelling, and the real save dialog's settings.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <filesystem>

#include "core/certificates/Certificate.h"
#include "gui/certificates/CertificateWriter.h"
#include "core/platform/Files.h"
#include "support/ModalWindow.h"
#include "support/TempDir.h"
#include "gui/widgets/Language.h"

namespace {

const QStringList kFields = {"王五", "Acme", "CPU", "Family: 6, Model: 8", "Vendor", "2.4 GHz",
                             "Board", "Chipset", "Fan", "2048 MB", "Linux"};

class CertificateWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCertificateNameDialog({}); }

  TCertificateOutcome Create(const QString& name, const QStringList& comments = {"None"}) {
    SetCertificateNameDialog([name](QWidget*) { return name; });
    return CreateWithoutSeam(comments);
  }

  TCertificateOutcome CreateWithoutSeam(const QStringList& comments = {"None"}) {
    const TCertificateConsole console{[this] { consoleLines_.push_back("<banner>"); },
                                      [this](const QString& line) { consoleLines_.push_back(line); }};
    return CreateCertificateFile(nullptr, console, "0 Days, 2 Hours", kFields, comments);
  }

  QString InDir(const std::string& name) const {
    return QString::fromStdString((dir_.path() / name).string());
  }

  bool DirIsEmpty() const { return std::filesystem::is_empty(dir_.path()); }

  TempDir dir_;
  QStringList consoleLines_;
};

TEST_F(CertificateWriterTest, WritesAVerifiableCertificateAndReportsOnTheConsole) {
  const QString path = InDir("machine.kvc");
  EXPECT_EQ(Create(path, {"第一行", "second"}), TCertificateOutcome::Created);
  EXPECT_EQ(consoleLines_, (QStringList{"<banner>", "稳定性鉴定已创建"}));

  const TCertificateReading reading = ReadCertificateFile(path.toStdString());
  ASSERT_TRUE(reading.verified);
  const std::vector<std::string>& body = reading.body;
  EXPECT_EQ(body[7], " Tested: 0 Days, 2 Hours");
  EXPECT_EQ(body[12], " User\xB4s name: \xCD\xF5\xCE\xE5");  // 王五 in GBK
  EXPECT_EQ(body[22], " OS: Linux");
  EXPECT_EQ(body[25], "\xB5\xDA\xD2\xBB\xD0\xD0");  // 第一行 in GBK
  EXPECT_EQ(body[26], "second");
  EXPECT_EQ(body[28].rfind("Creation time and date: ", 0), 0u);
  EXPECT_EQ(body.size(), 30u);  // the salt line last
}

TEST_F(CertificateWriterTest, AFileThatCannotBeCreatedShowsTheMessageAndLeavesTheConsole) {
  const QString path = InDir("no-such-folder/machine.kvc");
  QString text, reason;
  OnModalWindow([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    reason = box->informativeText();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(Create(path), TCertificateOutcome::Failed);
  EXPECT_EQ(text, "无法创建文件 " + path);
  EXPECT_EQ(reason, "文件或文件夹不存在 (No such file or directory)") << "the system's words after their meaning";
  EXPECT_TRUE(consoleLines_.isEmpty());
}

// An English window reports in the program's English words: the console line and the error.
TEST_F(CertificateWriterTest, AnEnglishWindowReportsInEnglish) {
  InstallTranslations(UiLanguage::English);
  EXPECT_EQ(Create(InDir("machine.kvc")), TCertificateOutcome::Created);
  const QString path = InDir("no-such-folder/machine.kvc");
  QString text;
  OnModalWindow([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(Create(path), TCertificateOutcome::Failed);
  InstallTranslations(UiLanguage::Chinese);
  EXPECT_EQ(consoleLines_, (QStringList{"<banner>", "Stability Certification Created"}));
  EXPECT_EQ(text, "Cannot create file " + path);
}

TEST_F(CertificateWriterTest, CancellingWritesAndReportsNothing) {
  EXPECT_EQ(Create(QString()), TCertificateOutcome::Cancelled);
  EXPECT_TRUE(consoleLines_.isEmpty());
  EXPECT_TRUE(DirIsEmpty());
}

TEST_F(CertificateWriterTest, TheSaveDialogOffersCertificatesAndAddsTheExtension) {
  OnModalWindow([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Kelvara Certificates (*.kvc)"});
    EXPECT_EQ(dialog->defaultSuffix(), "kvc");
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // The user's home, with no documents folder there, never the program's own folder.
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
    dialog->selectFile(InDir("chosen"));
    QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
  });
  EXPECT_EQ(CreateWithoutSeam(), TCertificateOutcome::Created);
  EXPECT_TRUE(ReadCertificateFile(InDir("chosen.kvc").toStdString()).verified);

  // The next dialog starts where the user saved last.
  QString next;
  OnModalWindow([&](QWidget* modal) {
    next = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
    qobject_cast<QDialog*>(modal)->reject();
  });
  EXPECT_EQ(CreateWithoutSeam(), TCertificateOutcome::Cancelled);
  EXPECT_EQ(next, QString::fromStdString(dir_.path().string()));
}

TEST_F(CertificateWriterTest, CancellingTheRealDialogWritesNothing) {
  OnModalWindow([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(CreateWithoutSeam(), TCertificateOutcome::Cancelled);
  EXPECT_TRUE(consoleLines_.isEmpty());
}

}  // namespace
