#include "control/Application.h"

#include <exception>

#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Kelvara"));
  setApplicationDisplayName(QStringLiteral("Kelvara"));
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
