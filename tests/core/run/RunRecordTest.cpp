// The recorded run: series stay bounded however long the run, and keep their whole span; the
// summary's "series" gives them as the chart has them and reads them back.

#include <gtest/gtest.h>

#include "core/run/RunRecord.h"
#include "core/run/RunRecordJson.h"

namespace {

TEST(TimeSeries, MergesNeighboursPairwiseWhenFull) {
  TimeSeries series(4);
  for (int i = 0; i < 3; ++i) series.Add(i, 10.0 * i);
  EXPECT_EQ(series.Merges(), 0u);
  ASSERT_EQ(series.Points().size(), 3u);
  EXPECT_EQ(series.Points()[2].value, 20.0);

  series.Add(3, 30);  // full: (0,1) and (2,3) become one point each
  EXPECT_EQ(series.Merges(), 1u);
  ASSERT_EQ(series.Points().size(), 2u);
  EXPECT_EQ(series.Points()[0].seconds, 0.5);
  EXPECT_EQ(series.Points()[0].value, 5.0);
  EXPECT_EQ(series.Points()[1].value, 25.0);

  series.Add(4, 40);  // a point now stands for two samples: the first waits for its partner
  EXPECT_EQ(series.Points().size(), 2u);
  series.Add(5, 60);
  ASSERT_EQ(series.Points().size(), 3u);
  EXPECT_EQ(series.Points()[2].seconds, 4.5);
  EXPECT_EQ(series.Points()[2].value, 50.0);
}

TEST(TimeSeries, ADayOfHeartbeatsStaysWithinCapacityAndKeepsItsSpan) {
  TimeSeries series(2048);
  const int heartbeats = 24 * 3600 * 10 / 9;
  for (int i = 0; i < heartbeats; ++i) series.Add(i * 0.9, 100);
  EXPECT_LE(series.Points().size(), 2048u);
  EXPECT_GE(series.Points().size(), 1024u);
  EXPECT_LT(series.Points().front().seconds, 60);
  EXPECT_GT(series.Points().back().seconds, 24 * 3600 - 3600);
  for (const ChartPoint& point : series.Points()) EXPECT_EQ(point.value, 100);
}

TEST(RunRecord, KeepsTestsInTheOrderTheyCameAndSkipsUnreadSensors) {
  RunRecord record;
  record.AddScore("quicksort", 1, 900);
  record.AddScore("prime", 1, 400);
  record.AddScore("quicksort", 2, 950);
  record.AddSensors(2, 55.0, std::nullopt);
  record.AddSensors(3, std::nullopt, 3400.0);
  ASSERT_EQ(record.tests.size(), 2u);
  EXPECT_EQ(record.tests[0].name, "quicksort");
  EXPECT_EQ(record.tests[0].scores.Points().size(), 2u);
  EXPECT_EQ(record.tests[1].name, "prime");
  EXPECT_EQ(record.temperature.Points().size(), 1u);
  EXPECT_EQ(record.clockMhz.Points().size(), 1u);
  EXPECT_EQ(record.Span(), 3);
}

using nlohmann::ordered_json;

std::vector<std::pair<double, double>> PointsOf(const TimeSeries& series) {
  std::vector<std::pair<double, double>> points;
  for (const ChartPoint& point : series.Points()) points.emplace_back(point.seconds, point.value);
  return points;
}

TEST(RunRecordJson, GivesEachLineItsOwnPointsAndReadsThemBack) {
  RunRecord record;
  record.AddScore("prime", 0.9, 400.004);
  record.AddSensors(0.9, 70.25, std::nullopt);
  record.AddScore("prime", 1.8, 401.5);
  record.AddScore("quicksort", 1.8, 900.126);  // its first pass ended later
  record.AddSensors(1.8, 71.0, std::nullopt);
  record.sensorsUnavailable = Sentence::Words("no cpufreq clock");

  const ordered_json series = SeriesJson(record);
  EXPECT_EQ(series.dump(), R"({"scores":{"prime":[[0.9,400.0],[1.8,401.5]],"quicksort":[[1.8,900.13]]},)"
                           R"("temperature_c":[[0.9,70.25],[1.8,71.0]],"clock_mhz":[],)"
                           R"("sensors_unavailable":"no cpufreq clock"})");

  const RunRecord back = RecordFromSeries(ordered_json::parse(series.dump()));
  ASSERT_EQ(back.tests.size(), 2u);
  EXPECT_EQ(back.tests[0].name, "prime") << "the order the first scores came in";
  EXPECT_EQ(PointsOf(back.tests[0].scores), (std::vector<std::pair<double, double>>{{0.9, 400}, {1.8, 401.5}}));
  EXPECT_EQ(back.tests[1].name, "quicksort");
  EXPECT_EQ(PointsOf(back.temperature), PointsOf(record.temperature));
  EXPECT_TRUE(back.clockMhz.Points().empty());
  EXPECT_EQ(back.sensorsUnavailable.English(), "no cpufreq clock");
  EXPECT_NE(back.serial, record.serial) << "a chart takes it for a run of its own";

  EXPECT_EQ(SeriesJson(RunRecord())["sensors_unavailable"], nullptr);
  EXPECT_EQ(SeriesJson(RunRecord())["scores"], ordered_json::object());
}

TEST(RunRecordJson, ADayOfHeartbeatsGivesTheThinnedPointsOfTheChart) {
  RunRecord record;
  const int heartbeats = 24 * 3600 * 10 / 9;
  for (int i = 0; i < heartbeats; ++i) {
    record.AddScore("prime", i * 0.9, 400);
    record.AddSensors(i * 0.9, 60 + i % 2, 3000);
  }
  const ordered_json series = SeriesJson(record);
  for (const ordered_json* line : {&series["scores"]["prime"], &series["temperature_c"], &series["clock_mhz"]}) {
    EXPECT_LE(line->size(), 2048u);
    EXPECT_EQ(line->size(), record.temperature.Points().size());
  }
  EXPECT_EQ(series["temperature_c"][0][1], 60.5) << "neighbours merged into their mean";
  EXPECT_GT(series["clock_mhz"].back()[0].get<double>(), 24 * 3600 - 3600);
}

TEST(RunRecordJson, SaysWhereASeriesIsNotShapedAsItShouldBe) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([1, 2])", "series: not an object"},
      {R"({"scores": [1]})", "series.scores: not an object of tests"},
      {R"({"scores": {"prime": [[1, 2], [3]]}})", "series.scores.prime[1]: not a [seconds, value] pair"},
      {R"({"scores": {"prime": [[1, "2"]]}})", "series.scores.prime[0]: not a [seconds, value] pair"},
      {R"({"temperature_c": {"a": 1}})", "series.temperature_c: not a list of [seconds, value] points"},
      {R"({"clock_mhz": [[1, 2, 3]]})", "series.clock_mhz[0]: not a [seconds, value] pair"},
      {R"({"sensors_unavailable": 5})", "series.sensors_unavailable: not a text"},
  };
  for (const auto& [text, message] : cases) {
    try {
      (void)RecordFromSeries(ordered_json::parse(text));
      ADD_FAILURE() << text << " was read";
    } catch (const SeriesError& error) {
      EXPECT_EQ(std::string(error.what()), message) << text;
    }
  }
  const RunRecord empty = RecordFromSeries(ordered_json::parse(R"({"temperature_c": null})"));
  EXPECT_TRUE(empty.tests.empty() && empty.temperature.Points().empty() && empty.sensorsUnavailable.Empty());
}

}  // namespace
