// kvplot: the chart of a kvstress run, drawn from the "series" of its JSON summary into a PNG
// file with the window's chart code, without a display. kvstress --plot runs it; kvstress itself
// links no window library.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/Files.h"
#include "core/run/RunRecordJson.h"
#include "core/sysinfo/Licence.h"
#include "gui/charts/PlotFile.h"
#include "gui/widgets/Language.h"

namespace {

constexpr int kDrawn = 0;
constexpr int kNotDrawn = 1;  // the summary could not be read or has no series, or the PNG not written
constexpr int kUsage = 2;

// A summary is a few megabytes at most (2048 points a line): anything far larger is no summary.
constexpr std::size_t kLargestSummary = 256u << 20;

constexpr const char* kHelp =
    "Usage: kvplot SUMMARY.json FILE.png\n"
    "Draws the chart of a kvstress run into FILE.png (1200 x 700 pixels, no display needed): each\n"
    "test's score, the CPU temperature and the clock over the run's time, from the \"series\" of the\n"
    "summary that kvstress --json wrote (SUMMARY.json '-': standard input). Above the chart the\n"
    "machine, the run's start and its verdict; a dotted line marks the first fault. Each test is\n"
    "named as in the window and as in kvstress (\"Modular (prime)\"). A FILE without a suffix gets\n"
    "\".png\". Chinese or English as the window: KELVARA_LANG=zh|en, else the locale (LANG).\n"
    "kvstress --plot runs it.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and the licence, and exit\n"
    "  --             the arguments after it are files, even one that begins with -\n"
    "\n"
    "Exit status: 0 the chart was written; 1 the summary could not be read, is not JSON or has no\n"
    "series, or FILE.png could not be written; 2 a usage error.\n";

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "kvplot: %s\nUsage: kvplot SUMMARY.json FILE.png (kvplot --help tells more)\n", problem.c_str());
  return kUsage;
}

int NotDrawn(const std::string& problem) {
  std::fprintf(stderr, "kvplot: %s\n", problem.c_str());
  return kNotDrawn;
}

std::string ReadSummary(const std::string& path) {
  if (path != "-") return platform::ReadRegularFile(path, kLargestSummary);
  std::string text;
  platform::ReadStandardInputInPieces([&text](std::string_view piece) { text += piece; });
  return text;
}

// The summary at path; a FileError or JSON parse error otherwise.
nlohmann::ordered_json Summary(const std::string& path) {
  nlohmann::ordered_json summary = nlohmann::ordered_json::parse(ReadSummary(path));
  if (!summary.is_object() || !summary.contains("series"))
    throw SeriesError("no \"series\" in it: the summary of a kvstress run (not of a per-core run) has one");
  return summary;
}

int Plot(const std::string& summaryPath, const std::string& pngPath) {
  const std::string summaryName = summaryPath == "-" ? "standard input" : "\"" + summaryPath + "\"";
  const UiLanguage language = ProgramLanguage();
  RunRecord record;
  view::PlotNotes notes;
  try {
    const nlohmann::ordered_json summary = Summary(summaryPath);
    record = RecordFromSeries(summary["series"]);
    notes = view::NotesOfSummary(summary, PlotLanguage(language));
  } catch (const platform::FileError& error) {
    return NotDrawn(error.what());
  } catch (const nlohmann::json::parse_error& error) {
    return NotDrawn("the summary " + summaryName + " is not JSON: " + error.what());
  } catch (const SeriesError& error) {
    return NotDrawn("the summary " + summaryName + ": " + error.what());
  }
  const std::string problem = PlotRunToPng(record, view::PngFileName(pngPath), language, notes);
  return problem.empty() ? kDrawn : NotDrawn(problem);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "--help")) {
    std::fputs(kHelp, stdout);
    return kDrawn;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::fputs(VersionText("kvplot", KELVARA_VERSION).c_str(), stdout);
    return kDrawn;
  }
  // After "--" every argument is a file, even one that begins with "-" (kvstress passes it).
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      return UsageError("unknown option " + argument);
    } else {
      files.push_back(argument);
    }
  }
  if (files.size() != 2) return UsageError("needs the summary and the PNG file, and nothing else");
  return Plot(files[0], files[1]);
}
