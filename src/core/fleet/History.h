#pragma once
// A run beside the machine's own earlier runs from the journal: each test's median against the
// median and the spread of the same test in the last runs of the same mode that ended without
// a fault.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fleet {

// One earlier run as its start and end records tell it.
struct PastRun {
  std::string start;  // ISO 8601, UTC
  std::string mode;   // "normal", "heat", "troubleshoot"
  std::string result;  // the end record's: "stopped", "exit", "fault", ...
  // Each test's median; a journal written before the end records had medians gives the
  // latest score, a fair sample of a run that went on long enough.
  std::map<std::string, double> scores;
};

// The ended runs of the journal records (see ReadJournalRecords), oldest first.
std::vector<PastRun> PastRuns(const std::vector<nlohmann::json>& records);

struct TestComparison {
  std::string test;
  double median = 0;       // this run's
  std::size_t runs = 0;    // earlier runs it is set against
  std::optional<double> historyMedian;
  double noisePercent = 0;  // the history's spread (3 x its MAD scaled to a standard deviation) in % of its median
  double changePercent = 0;  // this run against the history's median
  bool dropped = false;     // lower by more than the noise
};

constexpr std::size_t kComparedRuns = 10;
// The least number of earlier runs that make a spread to judge by.
constexpr std::size_t kFewestRuns = 3;

// tests: this run's (name, median) in the order the run lists them; past: earlier runs (see
// PastRuns) of which the last kComparedRuns of mode that ended without a fault and started
// before this run (start, ISO 8601 UTC) count.
std::vector<TestComparison> CompareWithHistory(const std::vector<std::pair<std::string, double>>& tests,
                                               const std::vector<PastRun>& past, const std::string& mode,
                                               const std::string& start);

// A line per test: "prime 12 % below its last 10 runs (median 4328.81, noise 2.1 %)",
// "quicksort 1.2 % above its last 10 runs (...): within the noise", or
// "memory: 2 earlier runs, too few to compare (3 needed)".
std::vector<std::string> ComparisonLines(const std::vector<TestComparison>& comparisons);

}  // namespace fleet
