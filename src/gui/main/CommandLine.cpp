#include "gui/main/CommandLine.h"

namespace {

// The quotes around the program path and the blank after it.
constexpr qsizetype kQuotesAndBlank = 3;
// Longer than this past the program path is a file to view: the quotes, the blank and a path
// of more than three characters.
constexpr qsizetype kLongestNormalTail = 6;

const QString kEndOfOptions = QStringLiteral("--");

bool IsOption(const QString& argument) { return argument.startsWith(QLatin1Char('-')); }

// The action an option asks for, or nothing for an option that is not known.
std::optional<WindowCommand::Action> ActionOf(const QString& option) {
  if (option == QLatin1String("--help") || option == QLatin1String("-h")) return WindowCommand::Action::Help;
  if (option == QLatin1String("--version")) return WindowCommand::Action::Version;
  return std::nullopt;
}

}  // namespace

WindowCommand ParseWindowCommand(const QStringList& arguments) {
  WindowCommand command;
  bool optionsEnded = false;
  for (const QString& argument : arguments) {
    if (optionsEnded || !IsOption(argument)) {
      command.arguments.append(argument);
    } else if (argument == kEndOfOptions) {
      optionsEnded = true;
    } else if (const auto action = ActionOf(argument)) {
      return {*action, {}, {}};
    } else {
      return {WindowCommand::Action::UsageError, {}, argument};
    }
  }
  return command;
}

QString WindowHelpText() {
  return QStringLiteral(
      "Usage: kelvara [--help | --version] [--] [CERTIFICATE]\n"
      "The stress-test window: pick a mode, press Start, watch the scores, press Stop.\n"
      "With the path of a certificate (*.kvc) only the certificate viewer opens, and\n"
      "closing it ends the program; a path of three characters or fewer is no\n"
      "certificate, and the main window starts.\n"
      "\n"
      "  -h, --help   print this help and exit\n"
      "  --version    print the version and exit\n"
      "  --           end of the options: a certificate's path may then begin with -\n"
      "\n"
      "Qt's own options, such as -platform offscreen, are taken as well. The tests'\n"
      "options (--duration, --tests, ...) belong to kvstress, which runs the same tests\n"
      "without a window (kvstress --help); kvcert checks certificates (kvcert --help).\n"
      "The manual: Help > Topics (F2) in the window.\n"
      "\n"
      "Exit status: 0 when the program ends normally; 2 for an unknown option or when\n"
      "no graphical display can be reached.\n");
}

QString WindowVersionText(const QString& fileVersion) {
  return QStringLiteral("kelvara ") + fileVersion + QStringLiteral("\nLicence: MIT\n");
}

QString WindowUsageErrorText(const QString& unknownOption) {
  return QStringLiteral("kelvara: unknown option '") + unknownOption +
         QStringLiteral("' (see kelvara --help; kvstress runs tests)\n");
}

QString RebuildCommandLine(const QString& programPath, const QStringList& arguments) {
  return QLatin1Char('"') + programPath + QStringLiteral("\" ") + arguments.join(QLatin1Char(' '));
}

std::optional<QString> CertificatePathOf(const QString& programPath, const QString& commandLine) {
  if (programPath.size() + kLongestNormalTail >= commandLine.size()) return std::nullopt;
  return commandLine.mid(programPath.size() + kQuotesAndBlank);
}
