/*
 * Turns the journal into a machine's own baseline and sets each test of a new run against it.
 * PastRuns pairs each start record with its end record by run id and returns the ended runs in the
 * order their end records appear. CompareWithHistory walks that list from its back, so it relies
 * on that order to take the most recent runs. It uses only runs of the same mode that ended well
 * and started before this one. ComparisonLines turns each comparison into one line of text.
 */
#include "core/fleet/History.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/run/Statistics.h"

namespace fleet {
namespace {

using nlohmann::json;

// The history's spread is this many robust deviations, so a score within the median plus or minus
// three deviations counts as noise.
constexpr double kNoiseDeviations = 3;
// A history of identical scores still has this much noise: timers and caches never repeat exactly.
constexpr double kLeastNoisePercent = 1;

// A key that is missing or holds no string reads as an empty string.
std::string Text(const json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A test's "median" wins over its "score" whenever the key exists, so a "median" that is not a
// number drops the test rather than falling back. A repeated name keeps the last value.
std::map<std::string, double> ScoresOf(const json& tests) {
  std::map<std::string, double> scores;
  if (!tests.is_array()) return scores;
  for (const json& test : tests) {
    if (!test.is_object()) continue;
    const std::string name = Text(test, "name");
    const auto median = test.find("median");
    const auto score = median != test.end() ? median : test.find("score");
    if (!name.empty() && score != test.end() && score->is_number()) scores[name] = score->get<double>();
  }
  return scores;
}

// Ended without a fault: the duration or a stop ended it (kvstress's runs end "stopped").
bool EndedWell(const std::string& result) { return result == "stopped" || result == "exit"; }

std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// A second start with the same id replaces the first, an end with no open start is skipped, and a
// start never ended is not returned.
std::vector<PastRun> PastRuns(const std::vector<json>& records) {
  std::map<std::string, PastRun> started;  // by run id, until their end record
  std::vector<PastRun> ended;
  for (const json& record : records) {
    const std::string type = Text(record, "type"), run = Text(record, "run");
    if (type == "start") {
      started[run] = {Text(record, "time"), Text(record, "mode"), {}, {}};
    } else if (type == "end") {
      const auto it = started.find(run);
      if (it == started.end()) continue;
      PastRun past = std::move(it->second);
      started.erase(it);
      past.result = Text(record, "result");
      if (const auto tests = record.find("tests"); tests != record.end()) past.scores = ScoresOf(*tests);
      ended.push_back(std::move(past));
    }
  }
  return ended;
}

std::vector<TestComparison> CompareWithHistory(const std::vector<std::pair<std::string, double>>& tests,
                                               const std::vector<PastRun>& past, const std::string& mode,
                                               const std::string& start) {
  std::vector<TestComparison> comparisons;
  for (const auto& [name, median] : tests) {
    TestComparison comparison;
    comparison.test = name;
    comparison.median = median;
    std::vector<double> history;
    // Walks newest first and stops at kComparedRuns scores, so a run lacking this test does not
    // count toward the cap. The start times compare as strings, which orders correctly for ISO
    // 8601 times in one zone.
    for (auto run = past.rbegin(); run != past.rend() && history.size() < kComparedRuns; ++run) {
      if (run->mode != mode || !EndedWell(run->result) || run->start >= start) continue;
      if (const auto score = run->scores.find(name); score != run->scores.end()) history.push_back(score->second);
    }
    comparison.runs = history.size();
    // Example: history 100, 102, 98 gives a center of 100. If RobustDeviation returned 2, the
    // noise is 6 %, and a median of 90 is a change of -10 %, which counts as dropped.
    if (history.size() >= kFewestRuns) {
      const double center = *stats::Median(history);
      comparison.historyMedian = center;
      // A center of 0 or below keeps historyMedian but leaves change, noise and dropped at 0,
      // avoiding a division by zero.
      if (center > 0) {
        const double spread = kNoiseDeviations * *stats::RobustDeviation(history);
        // The floor stops a history of identical scores, whose deviation is 0, from flagging any
        // tiny drop.
        comparison.noisePercent = std::max(kLeastNoisePercent, 100 * spread / center);
        comparison.changePercent = 100 * (median - center) / center;
        comparison.dropped = -comparison.changePercent > comparison.noisePercent;
      }
    }
    comparisons.push_back(comparison);
  }
  return comparisons;
}

std::vector<std::string> ComparisonLines(const std::vector<TestComparison>& comparisons) {
  std::vector<std::string> lines;
  for (const TestComparison& c : comparisons) {
    // No historyMedian means fewer than kFewestRuns usable runs.
    if (!c.historyMedian) {
      lines.push_back(c.test + ": " + std::to_string(c.runs) + (c.runs == 1 ? " earlier run" : " earlier runs") +
                      ", too few to compare (" + std::to_string(kFewestRuns) + " needed)");
      continue;
    }
    const double change = std::fabs(c.changePercent);
    // A change of 10 % or more prints whole, so 12.4 gives "12" and 1.24 gives "1.2".
    const std::string size = change >= 10 ? Number("%.0f", change) : Number("%.1f", change);
    // "within the noise" applies to rises as well as drops, and uses the absolute change.
    lines.push_back(c.test + " " + size + " % " + (c.changePercent < 0 ? "below" : "above") + " its last " +
                    std::to_string(c.runs) + " runs (median " + Number("%.2f", *c.historyMedian) + ", noise " +
                    Number("%.1f", c.noisePercent) + " %)" + (change <= c.noisePercent ? ": within the noise" : ""));
  }
  return lines;
}

}  // namespace fleet
