/*
 * Checks, before a run starts, that each file it will write can be written, without creating
 * anything. OutputPathProblem tries one path against a series of checks and returns the first
 * failure, prefixed by what the file is. OutputsProblem applies it to the summary, metrics and
 * certificate paths, then hands --plot to PlotProblem.
 */
#include "cli/kvstress/OutputPaths.h"

#include <filesystem>
#include <utility>

#include "cli/kvstress/Options.h"
#include "cli/kvstress/Plot.h"
#include "core/platform/Files.h"

std::optional<std::string> OutputPathProblem(const std::string& what, const std::string& path) {
  const auto problem = [&](const std::string& why) { return what + ": cannot write \"" + path + "\": " + why; };
  if (platform::DirectoryExists(path)) return problem("it is a folder");
  if (platform::IsProgramFile(path)) return problem("it is the program's own file");
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has an empty parent path; it lives in the current folder.
  if (folder.empty()) folder = ".";
  if (!platform::DirectoryExists(folder)) return problem("its folder is missing");
  if (!platform::FolderWritable(folder)) return problem("its folder is not writable");
  return std::nullopt;
}

std::optional<std::string> OutputsProblem(const StressOptions& o) {
  const std::pair<const char*, const std::string*> files[] = {
      {"summary", &o.jsonPath}, {"metrics", &o.metricsPath}, {"certificate", &o.certificatePath}};
  for (const auto& [what, path] : files) {
    // Unset paths are skipped, and "-" is skipped only for the summary.
    if (path->empty() || (path == &o.jsonPath && *path == "-")) continue;
    if (auto problem = OutputPathProblem(what, *path)) return problem;
  }
  return PlotProblem(o.plotPath);
}
