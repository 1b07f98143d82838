// kvreport: the fleet report over many kvstress summaries (files, or folders searched for
// *.json at any depth). The table on standard output; --csv and --html write the same table to
// files ('-': standard output). Exit status: 0 when every file was read and no machine is
// suspect, 1 when a machine is suspect (a failed run, a fault, a suspect part, an outlier), 2
// for a usage error, a file that cannot be read or is no summary (the others are still
// reported), or an output that cannot be written.

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/fleet/FleetReport.h"
#include "core/platform/Console.h"
#include "core/platform/Files.h"

namespace {

constexpr int kClean = 0, kSuspect = 1, kUsageOrFiles = 2;

// Writes text to path ('-': standard output); false after saying why.
bool WriteOutput(const std::string& path, const std::string& text, const char* what) {
  if (path.empty()) return true;
  if (path == "-") {
    std::cout << text << std::flush;
    return true;
  }
  try {
    platform::ReplaceFileAtomically(path, text);
    return true;
  } catch (const platform::FileError& error) {
    std::cerr << "kvreport: " << what << ": " << error.what() << '\n';
    return false;
  }
}

int Report(const std::vector<std::string>& paths, const std::string& csvPath, const std::string& htmlPath,
           const std::string& title, bool quiet) {
  fleet::Fleet fleet;
  try {
    fleet = fleet::ReadFleet(fleet::SummaryFiles(paths));
  } catch (const fleet::SummaryError& error) {
    std::cerr << "kvreport: " << error.what() << '\n';
    return kUsageOrFiles;
  }
  for (const std::string& problem : fleet.problems) std::cerr << "kvreport: " << problem << '\n';
  if (fleet.machines.empty() && fleet.problems.empty()) {
    std::cerr << "kvreport: no summaries (*.json) found\n";
    return kUsageOrFiles;
  }
  if (!quiet && csvPath != "-" && htmlPath != "-")
    for (const std::string& line : fleet::TableLines(fleet)) std::cout << line << '\n';
  const bool written = WriteOutput(csvPath, fleet::CsvText(fleet), "CSV") &&
                       WriteOutput(htmlPath, fleet::HtmlPage(fleet, title), "HTML");
  std::size_t suspects = 0;
  for (const fleet::MachineRow& row : fleet.machines) suspects += row.Suspect();
  std::cerr << "kvreport: " << fleet.machines.size() << " machines, " << suspects << " suspect"
            << (fleet.problems.empty() ? "" : ", " + std::to_string(fleet.problems.size()) + " files not read") << '\n';
  if (!written || !fleet.problems.empty()) return kUsageOrFiles;
  return suspects ? kSuspect : kClean;
}

int RunKvreport(int argc, const char* const* argv) {
  CLI::App app("The fleet report: a table of many kvstress summaries, a machine per line, with its verdict, "
               "findings, suspect CPUs and memory modules and each test's median score; a machine whose "
               "score in a test lies outside the fleet's median +- 3 x MAD (scaled to a standard deviation) is "
               "marked an outlier.",
               "kvreport");
  app.footer("Exit status: 0 every file read and no machine suspect; 1 a machine is suspect (a failed run, a "
             "fault, a suspect CPU or memory module, an outlier); 2 a usage error, a file that cannot be read or is no kvstress summary, or an output "
             "that cannot be written.");
  std::vector<std::string> paths;
  std::string csvPath, htmlPath, title = "Kelvara fleet report";
  bool quiet = false, version = false;
  app.add_option("SUMMARY", paths, "kvstress --json files, or folders searched for *.json at any depth")
      ->type_name("PATH");
  app.add_option("--csv", csvPath, "write the table as CSV to FILE ('-': standard output)")->type_name("FILE");
  app.add_option("--html", htmlPath, "write a self-contained HTML page with the table and a chart per test to "
                                     "FILE ('-': standard output)")->type_name("FILE");
  app.add_option("--title", title, "the HTML page's title")->type_name("TEXT");
  app.add_flag("-q,--quiet", quiet, "no table on standard output");
  app.add_flag("--version", version, "print the version and exit");
  try {
    app.parse(argc, argv);
    if (version) {
      std::cout << "kvreport " << KELVARA_VERSION << '\n';
      return kClean;
    }
    if (paths.empty()) throw CLI::RequiredError("SUMMARY");
    if (csvPath == "-" && htmlPath == "-") throw CLI::ValidationError("--csv", "and --html cannot both be '-'");
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kClean;
  } catch (const CLI::ParseError& error) {
    std::cerr << "kvreport: " << error.what() << " (see kvreport --help)\n";
    return kUsageOrFiles;
  }
  return Report(paths, csvPath, htmlPath, title, quiet);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as UTF-8 (on Windows from the wide command line, which also puts the standard
  // streams in binary mode: "\n" stays "\n").
  const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return RunKvreport(int(pointers.size()), pointers.data());
}
