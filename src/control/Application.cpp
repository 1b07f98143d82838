#include "control/Application.h"

#include <cstdio>
#include <exception>

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include "sysinfo/SystemMessageBox.h"

namespace {

// Qt's own texts (message-box buttons, the open and save dialogs, the console's context menu)
// in Chinese, like every window of the program, whatever the user's locale.
void LoadChineseQtTexts(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator->load(QStringLiteral("qt_zh_CN"), folder)) {
    QCoreApplication::installTranslator(translator);
    return;
  }
  std::fprintf(stderr, "Kelvara: cannot load Qt's Chinese texts from %s/qt_zh_CN.qm: Qt's own dialogs stay in English\n",
               folder.toLocal8Bit().constData());
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The name only: a display name would be appended to every window's caption by the X11 and
  // Wayland window systems ("Kelvara 6.0 (Build: 154) — Kelvara"). Message boxes fall back to
  // the name for their caption.
  setApplicationName(QStringLiteral("Kelvara"));
  // The drive messages of the system information appear in a message box, not on a terminal.
  InstallSystemMessageBox();
  LoadChineseQtTexts(*this);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(QString::fromStdString(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown error"));
  }
  return false;
}

// The operation that raised the exception simply stops; the program runs on.
void TApplication::ShowException(const QString& message) {
  QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}
