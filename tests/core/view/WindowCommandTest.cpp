// The window's options, and the command-line rule that tells a certificate start from a normal
// one.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/view/WindowCommand.h"

namespace {

using namespace view;

// One start: the program path, the arguments as the shell passed them, and the certificate path
// expected, or none for a normal start.
struct CommandLineCase {
  const char* what;
  std::string programPath;
  std::vector<std::string> arguments;
  std::optional<std::string> certificate;
};

// 13 + 120 + 12 = 145 characters, past the 100 named in its case.
const std::string kLongPath = "/home/tester/" + std::string(120, 'd') + "/machine.kvc";

// What follows the program path is a certificate only from four characters on, counted as
// characters, so "证书啊" is rejected though it takes nine bytes in UTF-8.
TEST(CommandLine, TellsACertificateStartFromANormalOne) {
  const CommandLineCase cases[] = {
      {"the quoted path and a certificate", "C:\\Tools\\kv.exe", {"C:\\Certs\\a.kvc"}, "C:\\Certs\\a.kvc"},
      {"no arguments", "/opt/kelvara/kelvara", {}, std::nullopt},
      {"three characters", "/opt/kelvara/kelvara", {"a.b"}, std::nullopt},
      {"four characters", "/opt/kelvara/kelvara", {"a.kv"}, "a.kv"},
      {"a path longer than 100 characters", "/opt/kelvara/kelvara", {kLongPath}, kLongPath},
      {"a path the shell split at its blanks", "/opt/kelvara/kelvara", {"/tmp/my", "cert.kvc"}, "/tmp/my cert.kvc"},
      {"a program path with blanks", "/opt/my tools/kelvara", {"/tmp/a.kvc"}, "/tmp/a.kvc"},
      {"three Chinese characters", "/opt/kelvara/kelvara", {"证书啊"}, std::nullopt},
      {"four Chinese characters", "/opt/kelvara/kelvara", {"我的证书"}, "我的证书"},
  };
  for (const CommandLineCase& test : cases) {
    SCOPED_TRACE(test.what);
    // Each case goes through RebuildCommandLine first, so split arguments come back joined by one
    // blank.
    const std::string commandLine = RebuildCommandLine(test.programPath, test.arguments);
    EXPECT_EQ(CertificatePathOf(test.programPath, commandLine), test.certificate);
  }
}

TEST(CommandLine, IsTheQuotedProgramPathABlankAndTheArguments) {
  EXPECT_EQ(RebuildCommandLine("C:\\Tools\\kv.exe", {"C:\\Certs\\a.kvc"}),
            "\"C:\\Tools\\kv.exe\" C:\\Certs\\a.kvc");
  // One quote, 15 characters, a quote, a blank and 14 characters: 32.
  EXPECT_EQ(RebuildCommandLine("C:\\Tools\\kv.exe", {"C:\\Certs\\a.kvc"}).size(), 32u);
}

// The association's command on Windows starts the program with its path and the certificate's
// unquoted, blanks and all.
TEST(CommandLine, TakesTheCertificateFromTheAssociationsUnquotedCommandWhole) {
  // The program's own path holds blanks, and the rest of the line is taken whole, whether the
  // program is quoted or not.
  const std::string program = "C:\\Program Files\\Kelvara\\kelvara.exe";
  EXPECT_EQ(CertificatePathOf(program, program + " D:\\My certs\\pc 1.kvc"), "D:\\My certs\\pc 1.kvc");
  EXPECT_EQ(CertificatePathOf(program, "\"" + program + "\" D:\\My certs\\pc 1.kvc"), "D:\\My certs\\pc 1.kvc");
  // " a.b" leaves three characters, too short to be a certificate.
  EXPECT_EQ(CertificatePathOf(program, program + " a.b"), std::nullopt);
  EXPECT_EQ(CertificatePathOf(program, program), std::nullopt);
}

// Options are scanned left to right and the first one decides; "--" ends the options, and what
// follows it is kept as the certificate's arguments, even when it begins with a dash.
TEST(WindowCommand, AnArgumentThatBeginsWithADashIsAnOptionAndTheFirstOptionDecides) {
  using Action = WindowCommand::Action;
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> rest;  // Start: what is left for the certificate's path
    std::string unknown;            // UsageError: the option named in the message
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
    // An option with a value such as "--help=all", a lone "-" and an option meant for kvstress are
    // all unknown and named in unknownOption.
    const WindowCommand command = ParseWindowCommand(test.arguments);
    EXPECT_EQ(command.action, test.action);
    EXPECT_EQ(command.arguments, test.rest);
    EXPECT_EQ(command.unknownOption, test.unknown);
  }
}

TEST(WindowCommand, AnswersFitATerminalAndAUsageErrorIsOneLine) {
  const std::string help = WindowHelpText();
  EXPECT_TRUE(help.starts_with("Usage: kelvara ")) << help;
  for (const char* option : {"--help", "--version", "--", "kvstress"}) EXPECT_NE(help.find(option), std::string::npos) << option;
  // Walks the help text line by line, and no line may exceed 80 characters.
  for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }

  EXPECT_EQ(WindowVersionText("6.0.0.154"), "kelvara 6.0.0.154\nLicence: MIT\n");

  const std::string error = WindowUsageErrorText("--duration");
  EXPECT_TRUE(error.starts_with("kelvara: unknown option '--duration'")) << error;
  // The usage error holds exactly one newline, at its end.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1);
  EXPECT_TRUE(error.ends_with('\n'));
}

}  // namespace
