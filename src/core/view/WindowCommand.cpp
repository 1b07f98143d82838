#include "core/view/WindowCommand.h"

namespace view {

namespace {

// The quotes around the program path and the blank after it.
constexpr std::size_t kQuotesAndBlank = 3;
// Up to this many characters past the program path is no file to view.
constexpr std::size_t kLongestNormalTail = 3;

const std::string kEndOfOptions = "--";

bool IsOption(const std::string& argument) { return argument.starts_with('-'); }

// The action an option asks for, or nothing for an option that is not known.
std::optional<WindowCommand::Action> ActionOf(const std::string& option) {
  if (option == "--help" || option == "-h") return WindowCommand::Action::Help;
  if (option == "--version") return WindowCommand::Action::Version;
  return std::nullopt;
}

// The characters of UTF-8 text: its bytes but the continuation bytes.
std::size_t CharacterCount(const std::string& utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

}  // namespace

WindowCommand ParseWindowCommand(const std::vector<std::string>& arguments) {
  WindowCommand command;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (optionsEnded || !IsOption(argument)) {
      command.arguments.push_back(argument);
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

std::string WindowHelpText() {
  return "Usage: kelvara [--help | --version] [--] [CERTIFICATE]\n"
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
         "no graphical display can be reached.\n";
}

std::string WindowVersionText(const std::string& fileVersion) { return "kelvara " + fileVersion + "\nLicence: MIT\n"; }

std::string WindowUsageErrorText(const std::string& unknownOption) {
  return "kelvara: unknown option '" + unknownOption + "' (see kelvara --help; kvstress runs tests)\n";
}

std::string RebuildCommandLine(const std::string& programPath, const std::vector<std::string>& arguments) {
  std::string commandLine = "\"" + programPath + "\" ";
  for (std::size_t index = 0; index < arguments.size(); ++index)
    commandLine += (index ? " " : "") + arguments[index];
  return commandLine;
}

std::optional<std::string> CertificatePathOf(const std::string& programPath, const std::string& commandLine) {
  const std::size_t before = programPath.size() + (commandLine.starts_with('"') ? kQuotesAndBlank : 1);
  if (commandLine.size() <= before) return std::nullopt;
  std::string path = commandLine.substr(before);
  if (CharacterCount(path) <= kLongestNormalTail) return std::nullopt;
  return path;
}

}  // namespace view
