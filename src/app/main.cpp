// The program's entry: the application object, the windows, the command line and the message
// loop.

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "control/Application.h"
#include "control/Unit1.h"

namespace {

// Test aid: with KELVARA_PRINT_WINDOWS set, the title of every window that start-up showed is
// printed on standard output, one a line, so that a test can see what a user would see.
void PrintVisibleWindows() {
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) std::printf("%s\n", window->windowTitle().toUtf8().constData());
  (void)std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TMainForm mainForm;
  // Before start-up, which may already wait in a message box.
  if (qEnvironmentVariableIsSet("KELVARA_PRINT_WINDOWS"))
    QTimer::singleShot(0, &PrintVisibleWindows);
  mainForm.StartUp(QApplication::arguments().mid(1));
  const int exitCode = application.exec();
  // Workers may still be running: leave without static destructors that could race them.
  (void)std::fflush(nullptr);
  std::_Exit(exitCode);
}
