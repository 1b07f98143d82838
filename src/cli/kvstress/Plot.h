#pragma once
// --plot: the chart of a run as PNG, drawn by kvplot, a program of the window's build that
// kvstress runs from its own folder at the end with the run's summary. kvstress itself links no
// window library; a build without the window has no kvplot, and --plot is then a usage error.

#include <optional>
#include <string>
#include <vector>

// Where kvplot must be: beside kvstress's own program file.
std::string PlotterPath();

// Why --plot FILE.png cannot be done, found out before the run rather than after hours of it: no
// kvplot beside kvstress, or a file that cannot be written (see OutputPathProblem; "plot: ...").
std::optional<std::string> PlotProblem(const std::string& plotPath);

// Runs kvplot on the summary at summaryPath to draw plotPath. Empty when it drew the chart, else
// what went wrong, a line each (kvplot's own lines without its name: "Cannot write file ...").
std::vector<std::string> DrawPlot(const std::string& summaryPath, const std::string& plotPath);
// The same with the summary's text, which kvplot reads from a temporary file deleted after it.
std::vector<std::string> DrawPlotOfSummary(const std::string& summaryText, const std::string& plotPath);
