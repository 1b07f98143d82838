/*
 * Runs kvplot from kvstress's own folder to draw a run's chart from its JSON summary, and turns
 * any failure into readable lines. PlotProblem checks before the run that kvplot can run and the
 * PNG path can be written. DrawPlot runs kvplot with a time limit and collects its standard error.
 * DrawPlotOfSummary first writes the summary's text to a temporary file for DrawPlot and removes
 * it afterwards.
 */
#include "cli/kvstress/Plot.h"

#include <sstream>
#include <system_error>

#include "cli/kvstress/OutputPaths.h"
#include "core/platform/Files.h"
#include "core/platform/Process.h"

namespace {

constexpr const char* kPlotter = "kvplot";
// kvplot draws a chart in well under a second; one that hangs must not hold kvstress's end.
constexpr int kPlotterSeconds = 120;

// kvplot's lines on standard error, each without the "kvplot: " it starts with.
std::vector<std::string> PlotterLines(const std::string& errorOutput) {
  const std::string name = std::string(kPlotter) + ": ";
  std::vector<std::string> lines;
  std::istringstream text(errorOutput);
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) lines.push_back(line.starts_with(name) ? line.substr(name.size()) : line);
  return lines;
}

}  // namespace

std::string PlotterPath() { return platform::ProgramFolder() + kPlotter; }

std::optional<std::string> PlotProblem(const std::string& plotPath) {
  if (plotPath.empty()) return std::nullopt;
  if (!platform::ProgramFileRunnable(PlotterPath()))
    return "plot: --plot needs the program kvplot beside kvstress, and there is none: " + PlotterPath() +
           " is missing (it comes with the window's build); --json FILE writes the chart's series to plot "
           "with other tools";
  return OutputPathProblem("plot", plotPath);
}

std::vector<std::string> DrawPlot(const std::string& summaryPath, const std::string& plotPath) {
  platform::ChildEnd end;
  try {
    // The limit is given in milliseconds: 120 s becomes 120000.
    end = platform::RunProgram(PlotterPath(), {"--", summaryPath, plotPath}, kPlotterSeconds * 1000);
  } catch (const std::system_error& error) {
    // A program that cannot be started reaches the caller as one line, not as an exception.
    return {std::string("cannot run ") + error.what()};
  }
  // Success needs both a zero status and no timeout.
  if (end.exitCode == 0 && !end.timedOut) return {};
  std::vector<std::string> lines = PlotterLines(end.errorOutput);
  // kvplot's own lines come first and the reason it ended follows them; a bare exit status is
  // reported only when kvplot printed nothing.
  if (end.timedOut)
    lines.push_back(std::string(kPlotter) + " did not finish within " + std::to_string(kPlotterSeconds) +
                    " s and was ended");
  else if (end.signal != 0)
    lines.push_back(std::string(kPlotter) + " was ended by signal " + std::to_string(end.signal));
  else if (lines.empty())
    lines.push_back(std::string(kPlotter) + " failed with exit status " + std::to_string(end.exitCode));
  return lines;
}

std::vector<std::string> DrawPlotOfSummary(const std::string& summaryText, const std::string& plotPath) {
  std::string summaryPath;
  try {
    summaryPath = platform::CreateTemporaryFile("kvstress-summary-", ".json", summaryText);
  } catch (const platform::FileError& error) {
    return {std::string("the summary for kvplot: ") + error.what()};
  }
  std::vector<std::string> problems = DrawPlot(summaryPath, plotPath);
  (void)platform::DeleteFileA(summaryPath);
  return problems;
}
