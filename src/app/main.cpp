// The program's entry: the application object, the windows, the command line and the message
// loop.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "gui/main/Application.h"
#include "gui/main/MainWindow.h"
#include "core/platform/Display.h"
#include "core/platform/TerminationSignals.h"
#include "core/sysinfo/AppVerInfo.h"
#include "core/view/WindowCommand.h"

namespace {

// Test aid: with KELVARA_PRINT_WINDOWS set, the title of every window that start-up showed is
// printed on standard output, one a line, so that a test can see what a user would see.
void PrintVisibleWindows() {
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) std::printf("%s\n", window->windowTitle().toUtf8().constData());
  (void)std::fflush(stdout);
}

// The window needs a display. Without one Qt would abort with a core dump and a message that
// does not help; the user learns what to run instead, and run.sh (status 2) runs it.
constexpr int kNoDisplayStatus = view::kWindowUsageStatus;

bool DisplayUsable() {
  const char* platformChoice = std::getenv("QT_QPA_PLATFORM");
  if (platformChoice && *platformChoice) return true;  // the user chose, for example offscreen
  return platform::GraphicalDisplayReachable();
}

// SIGINT, SIGTERM and SIGHUP (a terminal closed, a logout) end the program as Exit does: the
// workers get their moment to leave their files, and the files are swept.
void ExitOnStopSignals(TMainForm& mainForm) {
  const int descriptor = platform::CatchTerminationSignals();
  if (descriptor < 0) return;  // no pipe: the signals keep their line and default action
  auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &mainForm);
  QObject::connect(notifier, &QSocketNotifier::activated, &mainForm, [&mainForm] {
    while (platform::TakeTerminationSignal() != 0) {
    }
    mainForm.FlatSpeedButton4Click();
  });
}

using view::WindowCommand;

std::vector<std::string> ArgumentsAfterProgram(int argc, char** argv) { return {argv + 1, argv + argc}; }

// The arguments that Qt left, as the bytes the program was given (a path keeps its bytes).
std::vector<std::string> ArgumentsQtLeft() {
  std::vector<std::string> arguments;
  for (const QString& argument : QApplication::arguments().mid(1))
    arguments.push_back(QFile::encodeName(argument).toStdString());
  return arguments;
}

std::string ProgramFileVersion() {
  TAppVerInfo versionInfo;
  versionInfo.ReadVersionInfo(versionInfo.FileName());
  return versionInfo.FileVersion();
}

// Help and the version on standard output (status 0); an unknown option on standard error.
int Answer(const WindowCommand& command) {
  if (command.action == WindowCommand::Action::Help) {
    std::fputs(view::WindowHelpText().c_str(), stdout);
    return 0;
  }
  if (command.action == WindowCommand::Action::Version) {
    std::fputs(view::WindowVersionText(ProgramFileVersion()).c_str(), stdout);
    return 0;
  }
  std::fputs(view::WindowUsageErrorText(command.unknownOption).c_str(), stderr);
  return view::kWindowUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and the version need no display. The other options are read once Qt has taken its own
  // (-platform, -style, ...) out of the arguments.
  const WindowCommand asked = view::ParseWindowCommand(ArgumentsAfterProgram(argc, argv));
  if (asked.action == WindowCommand::Action::Help || asked.action == WindowCommand::Action::Version)
    return Answer(asked);
  if (!DisplayUsable()) {
    std::fprintf(stderr, "kelvara: needs a graphical display (no reachable DISPLAY or WAYLAND_DISPLAY); "
                         "kvstress runs the same tests without one (kvstress --help)\n");
    return kNoDisplayStatus;
  }
  TApplication application(argc, argv);
  const WindowCommand command = view::ParseWindowCommand(ArgumentsQtLeft());
  if (command.action != WindowCommand::Action::Start) return Answer(command);
  TMainForm mainForm;
  ExitOnStopSignals(mainForm);
  // Before start-up, which may already wait in a message box.
  if (qEnvironmentVariableIsSet("KELVARA_PRINT_WINDOWS"))
    QTimer::singleShot(0, &PrintVisibleWindows);
  mainForm.StartUp(command.arguments);
  const int exitCode = application.exec();
  // Exit swept the files already; workers may still be running: leave without static
  // destructors that could race them.
  (void)std::fflush(nullptr);
  std::_Exit(exitCode);
}
