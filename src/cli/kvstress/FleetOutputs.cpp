#include "cli/kvstress/FleetOutputs.h"

#include <iostream>

#include "cli/kvstress/Ocp.h"
#include "core/fleet/History.h"
#include "core/platform/Files.h"
#include "core/run/Journal.h"

namespace {

bool WriteOcp(const StressOptions& o, const nlohmann::ordered_json& summary) {
  if (o.ocpPath.empty()) return true;
  std::string text;
  for (const std::string& line : OcpLines(summary, o.commandLine)) text += line + '\n';
  if (o.ocpPath == "-") {
    std::cout << text << std::flush;
    return true;
  }
  try {
    platform::ReplaceFileAtomically(o.ocpPath, text);
    return true;
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: OCP output: " << error.what() << '\n';
    return false;
  }
}

void TellComparison(const StressOptions& o, const nlohmann::ordered_json& summary, const std::string& journalPath) {
  if (!o.compare) return;
  using ordered = nlohmann::ordered_json;
  std::vector<std::pair<std::string, double>> medians;
  for (const ordered& test : summary.value("tests", ordered::array())) {
    const ordered median = test.value(ordered::json_pointer("/score/median"), ordered());
    if (median.is_number()) medians.emplace_back(test.value("name", ""), median.get<double>());
  }
  const std::string mode = summary.value(ordered::json_pointer("/options/mode"), std::string("normal"));
  const auto comparisons =
      fleet::CompareWithHistory(medians, fleet::PastRuns(ReadJournalRecords(journalPath)), mode,
                                summary.value("start", ""));
  if (comparisons.empty()) std::cerr << "kvstress: compare: no test scored, nothing to compare\n";
  for (const std::string& line : fleet::ComparisonLines(comparisons)) std::cerr << "kvstress: compare: " << line << '\n';
}

}  // namespace

bool WriteFleetOutputs(const StressOptions& options, const nlohmann::ordered_json& summary,
                       const std::string& journalPath) {
  TellComparison(options, summary, journalPath);
  return WriteOcp(options, summary);
}
