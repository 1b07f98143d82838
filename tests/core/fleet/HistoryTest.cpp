#include "core/fleet/History.h"

#include <cstdio>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// The records of a run as the journal holds them: its start, then its end with one test's score.
// median: whether the end record has the median (journals written before it had none).
void AddRun(std::vector<json>& records, int minute, const std::string& mode, const std::string& result,
            double score, bool median = true) {
  char time[32];
  std::snprintf(time, sizeof time, "2026-12-01T10:%02d:00Z", minute);
  const std::string run = "run" + std::to_string(minute);
  records.push_back({{"type", "start"}, {"time", time}, {"run", run}, {"mode", mode}});
  records.push_back({{"type", "progress"}, {"time", time}, {"run", run}});
  json test = {{"name", "prime"}, {"passes", 10}, {"score", median ? score * 2 : score}};
  if (median) test["median"] = score;
  records.push_back({{"type", "end"}, {"time", time}, {"run", run}, {"result", result}, {"tests", {test}}});
}

constexpr const char* kNow = "2026-12-01T11:00:00Z";

}  // namespace

// Ten earlier runs around 100 (noise about 2 %): 88 is a drop, 99 is within the noise, 120 is
// above it; the runs of another mode, the faulted ones and the one that began with this run
// do not count, nor a run that never ended.
TEST(History, ComparesEachTestWithTheLastTenCleanRunsOfItsMode) {
  std::vector<json> records;
  AddRun(records, 0, "normal", "stopped", 10);  // older than the last ten: left out
  const double scores[] = {100, 101, 99, 100, 102, 98, 100, 101, 99, 100};
  for (int i = 0; i < 10; ++i) AddRun(records, 1 + i, "normal", "stopped", scores[i]);
  AddRun(records, 20, "heat", "stopped", 10);
  AddRun(records, 21, "normal", "fault", 10);
  records.push_back({{"type", "start"}, {"time", "2026-12-01T10:22:00Z"}, {"run", "crashed"}, {"mode", "normal"}});
  AddRun(records, 59, "normal", "stopped", 10);
  records.back()["time"] = records[records.size() - 3]["time"] = kNow;  // this run's own records

  const std::vector<fleet::PastRun> past = fleet::PastRuns(records);
  ASSERT_EQ(past.size(), 14u);  // the crashed run never ended
  const auto comparisons =
      fleet::CompareWithHistory({{"prime", 88}, {"quicksort", 5}}, past, "normal", kNow);
  ASSERT_EQ(comparisons.size(), 2u);
  const fleet::TestComparison& prime = comparisons[0];
  EXPECT_EQ(prime.runs, 10u);
  EXPECT_EQ(prime.historyMedian, 100);
  EXPECT_NEAR(prime.changePercent, -12, 1e-9);
  EXPECT_TRUE(prime.dropped);
  EXPECT_EQ(comparisons[1].runs, 0u);
  EXPECT_FALSE(comparisons[1].historyMedian);

  const std::vector<std::string> lines = fleet::ComparisonLines(comparisons);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("prime 12 % below its last 10 runs (median 100.00, noise ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find("within"), std::string::npos);
  EXPECT_EQ(lines[1], "quicksort: 0 earlier runs, too few to compare (3 needed)");

  for (const auto& [score, dropped, within] :
       {std::tuple{99.0, false, true}, std::tuple{120.0, false, false}, std::tuple{88.0, true, false}}) {
    SCOPED_TRACE(score);
    const auto comparison = fleet::CompareWithHistory({{"prime", score}}, past, "normal", kNow);
    EXPECT_EQ(comparison[0].dropped, dropped);
    EXPECT_EQ(fleet::ComparisonLines(comparison)[0].find("within the noise") != std::string::npos, within);
  }
}

// A journal from before the end records had medians still compares, by the latest scores.
TEST(History, OldEndRecordsWithoutMediansGiveTheirLatestScore) {
  std::vector<json> records;
  for (int i = 0; i < 3; ++i) AddRun(records, i, "normal", "stopped", 50, false);
  records.push_back({{"type", "end"}, {"run", "unknown"}, {"result", "stopped"}});  // no start: skipped
  records.push_back({{"type", "end"}, {"run", "run1"}, {"result", "stopped"}, {"tests", "garbled"}});
  const auto past = fleet::PastRuns(records);
  ASSERT_EQ(past.size(), 3u);
  const auto comparison = fleet::CompareWithHistory({{"prime", 50}}, past, "normal", kNow);
  EXPECT_EQ(comparison[0].historyMedian, 50);
  EXPECT_EQ(comparison[0].noisePercent, 1);  // identical scores: the least noise
  EXPECT_FALSE(comparison[0].dropped);
}
