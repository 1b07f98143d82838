// The window's options, the command-line rule that tells a certificate start from a normal one,
// and the build text of the main window's caption.

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "gui/main/CommandLine.h"
#include "gui/main/MainWindow.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

struct CommandLineCase {
  const char* what;
  QString programPath;
  QStringList arguments;
  std::optional<QString> certificate;
};

const QString kLongPath = QStringLiteral("/home/tester/") + QString(120, QLatin1Char('d')) +
                          QStringLiteral("/machine.kvc");

TEST(CommandLine, TellsACertificateStartFromANormalOne) {
  const CommandLineCase cases[] = {
      {"the quoted path and a certificate", "C:\\Tools\\kv.exe", {"C:\\Certs\\a.kvc"}, "C:\\Certs\\a.kvc"},
      {"no arguments", "/opt/kelvara/kelvara", {}, std::nullopt},
      {"three characters", "/opt/kelvara/kelvara", {"a.b"}, std::nullopt},
      {"four characters", "/opt/kelvara/kelvara", {"a.kv"}, "a.kv"},
      {"a path longer than 100 characters", "/opt/kelvara/kelvara", {kLongPath}, kLongPath},
      {"a path the shell split at its blanks", "/opt/kelvara/kelvara", {"/tmp/my", "cert.kvc"}, "/tmp/my cert.kvc"},
      {"a program path with blanks", "/opt/my tools/kelvara", {"/tmp/a.kvc"}, "/tmp/a.kvc"},
  };
  for (const CommandLineCase& test : cases) {
    SCOPED_TRACE(test.what);
    const QString commandLine = RebuildCommandLine(test.programPath, test.arguments);
    EXPECT_EQ(CertificatePathOf(test.programPath, commandLine), test.certificate);
  }
}

TEST(CommandLine, IsTheQuotedProgramPathABlankAndTheArguments) {
  EXPECT_EQ(RebuildCommandLine("C:\\Tools\\kv.exe", {"C:\\Certs\\a.kvc"}),
            "\"C:\\Tools\\kv.exe\" C:\\Certs\\a.kvc");
  EXPECT_EQ(RebuildCommandLine("C:\\Tools\\kv.exe", {"C:\\Certs\\a.kvc"}).size(), 32);
}

TEST(WindowCommand, AnArgumentThatBeginsWithADashIsAnOptionAndTheFirstOptionDecides) {
  using Action = WindowCommand::Action;
  const struct {
    const char* what;
    QStringList arguments;
    Action action;
    QStringList rest;  // Start: what is left for the certificate's path
    QString unknown;   // UsageError: the option named in the message
  } cases[] = {
      {"nothing", {}, Action::Start, {}, {}},
      {"a certificate", {"/tmp/a.kvc"}, Action::Start, {"/tmp/a.kvc"}, {}},
      {"a path the shell split at its blanks", {"/tmp/my", "cert.kvc"}, Action::Start, {"/tmp/my", "cert.kvc"}, {}},
      {"help", {"--help"}, Action::Help, {}, {}},
      {"short help before a path", {"-h", "/tmp/a.kvc"}, Action::Help, {}, {}},
      {"the version after a path", {"/tmp/a.kvc", "--version"}, Action::Version, {}, {}},
      {"an option of kvstress", {"--duration", "5s"}, Action::UsageError, {}, "--duration"},
      {"a lone dash", {"-"}, Action::UsageError, {}, "-"},
      {"help with a value", {"--help=all"}, Action::UsageError, {}, "--help=all"},
      {"an unknown option before help", {"--bogus", "--help"}, Action::UsageError, {}, "--bogus"},
      {"help before an unknown option", {"--help", "--bogus"}, Action::Help, {}, {}},
      {"a path that begins with a dash after --", {"--", "-odd.kvc", "--help"}, Action::Start,
       {"-odd.kvc", "--help"}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const WindowCommand command = ParseWindowCommand(test.arguments);
    EXPECT_EQ(command.action, test.action);
    EXPECT_EQ(command.arguments, test.rest);
    EXPECT_EQ(command.unknownOption, test.unknown);
  }
}

TEST(WindowCommand, AnswersFitATerminalAndAUsageErrorIsOneLine) {
  const QString help = WindowHelpText();
  EXPECT_TRUE(help.startsWith("Usage: kelvara ")) << help.toStdString();
  for (const char* option : {"--help", "--version", "--", "kvstress"}) EXPECT_TRUE(help.contains(option)) << option;
  for (const QString& line : help.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();

  EXPECT_EQ(WindowVersionText("6.0.0.154"), "kelvara 6.0.0.154\nLicence: MIT\n");

  const QString error = WindowUsageErrorText("--duration");
  EXPECT_TRUE(error.startsWith("kelvara: unknown option '--duration'")) << error.toStdString();
  EXPECT_EQ(error.count('\n'), 1);
  EXPECT_TRUE(error.endsWith('\n'));
}

}  // namespace
