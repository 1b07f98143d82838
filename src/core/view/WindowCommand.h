#pragma once
// The window program's command line. An argument that begins with "-" is an option: --help
// (or -h) and --version answer on standard output, "--" ends the options, any other is a usage
// error. The other arguments name a certificate: the process command line as the program reads
// it is then the quoted program path, a blank and those arguments joined by blanks, and a
// certificate's path after the program path opens that certificate in the viewer alone.
// Texts are UTF-8.

#include <optional>
#include <string>
#include <vector>

namespace view {

// Leaving with this status: an option the program does not know, or no graphical display.
inline constexpr int kWindowUsageStatus = 2;

struct WindowCommand {
  enum class Action { Start, Help, Version, UsageError };
  Action action = Action::Start;
  // Start: the arguments that are not options, in their order.
  std::vector<std::string> arguments;
  // UsageError: the option that is not known.
  std::string unknownOption;
};

// Reads the arguments after the program's path; the first option decides.
WindowCommand ParseWindowCommand(const std::vector<std::string>& arguments);

// What --help prints, and what --version prints for the program's file version.
std::string WindowHelpText();
std::string WindowVersionText(const std::string& fileVersion);
// The one line a usage error prints on standard error.
std::string WindowUsageErrorText(const std::string& unknownOption);

// "\"" + programPath + "\" " + the arguments joined by blanks.
std::string RebuildCommandLine(const std::string& programPath, const std::vector<std::string>& arguments);

// The certificate that commandLine asks to view, or nothing for a normal start. The path is
// everything after the program path and its blank, however long: after the quoted path, or after
// the path unquoted, as the association's command on Windows starts the program. A path of three
// characters or fewer means a normal start.
std::optional<std::string> CertificatePathOf(const std::string& programPath, const std::string& commandLine);

}  // namespace view
