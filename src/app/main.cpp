// The program's entry: the application object, the main window, the message loop.

#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>
#include <QScreen>

#include "control/Application.h"
#include "control/TempFiles.h"
#include "control/Unit1.h"

namespace {

void CentreOnScreen(QWidget& window) {
  window.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
}

// A normal start: the leftovers of an earlier run are swept and the window is shown centred.
void StartNormally(TMainForm& mainForm) {
  RemoveTempFiles();
  CentreOnScreen(mainForm);
  mainForm.show();
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TMainForm mainForm;
  StartNormally(mainForm);
  const int exitCode = application.exec();
  // Workers may still be running: leave without static destructors that could race them.
  (void)std::fflush(nullptr);
  std::_Exit(exitCode);
}
