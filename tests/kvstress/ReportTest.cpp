// What kvstress reports: the JSON summary (read back with a JSON parser), the metrics in the
// Prometheus text format, the status line and its pacing.

#include "kvstress/Report.h"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Only quicksort gets scores: sorted they are 10, 20, 30, 40, so min 10, median 25, max 40, and
// the last added is 40. prime keeps zero passes.
StressReport SampleReport() {
  StressReport report({"quicksort", "prime"});
  for (const double score : {30.0, 10.0, 20.0, 40.0}) report.AddScore("quicksort", score);
  // A score for a name outside the report's test list is dropped rather than adding a test.
  report.AddScore("unknown", 1);  // a test that does not run is not reported
  report.machine = {{"host", "box"}};
  report.options = {{"mode", "normal"}};
  report.start = "2026-12-13T02:00:00Z";
  report.end = "2026-12-13T02:10:00Z";
  return report;
}

// A run on a machine whose sensors were read: 41-78.3 °C, 800-4600 MHz, 4 throttle events.
sensors::SensorSummary SampledSensors() {
  sensors::SensorSummary summary;
  summary.available = true;
  summary.temperature = sensors::SensorSummary::Temperature{41.0, 78.26, 59.8};
  summary.clockMhz = sensors::SensorSummary::Clock{800.2, 4600.0};
  summary.throttleEvents = 4;
  return summary;
}

TEST(KvstressReport, SummaryHasEveryKeyOfTheSchema) {
  StressReport report = SampleReport();
  report.AddFault({"TPrime", "Exception", "2026-12-13T02:05:00Z"});
  report.result = StressResult::Fault;
  // Dumping and parsing again checks the summary as a reader of the written file would see it.
  const json summary = json::parse(SummaryJson(report, "6.0.0.154").dump());
  for (const char* key : {"version", "machine", "options", "start", "end", "tests", "faults", "sensors",
                          "result", "certificate_possible"})
    EXPECT_TRUE(summary.contains(key)) << key;
  EXPECT_FALSE(summary.contains("previous_run_interrupted"));
  EXPECT_EQ(summary["version"], "6.0.0.154");
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["tests"].size(), 2u);
  const json& quicksort = summary["tests"][0];
  EXPECT_EQ(quicksort["name"], "quicksort");
  EXPECT_EQ(quicksort["passes"], 4);
  // The median of four values is the mean of the middle two: (20 + 30) / 2 = 25.
  EXPECT_EQ(quicksort["score"], json({{"min", 10.0}, {"median", 25.0}, {"max", 40.0}, {"last", 40.0}}));
  EXPECT_EQ(summary["tests"][1]["passes"], 0);
  // A test without passes has a null median, not 0.
  EXPECT_TRUE(summary["tests"][1]["score"]["median"].is_null());
  EXPECT_EQ(summary["faults"][0], json({{"module", "TPrime"}, {"text", "Exception"}, {"time", "2026-12-13T02:05:00Z"}}));

  // Unread sensors give only available false and an empty reason.
  EXPECT_EQ(summary["sensors"], json({{"available", false}, {"reason", ""}}));
  report.sensors = SampledSensors();
  // Once sensors were read, the summary's block equals sensors::ToJson of the same SensorSummary.
  EXPECT_EQ(json::parse(SummaryJson(report, "6").dump())["sensors"],
            json::parse(sensors::ToJson(report.sensors).dump()));

  // Whatever JSON is stored here is copied through to previous_run_interrupted.
  report.previousRunInterrupted = json{{"mode", "heat"}};
  EXPECT_EQ(SummaryJson(report, "6")["previous_run_interrupted"]["mode"], "heat");
}

TEST(KvstressReport, ResultNames) {
  EXPECT_STREQ(ResultName(StressResult::Stable), "stable");
  EXPECT_STREQ(ResultName(StressResult::Fault), "fault");
  EXPECT_STREQ(ResultName(StressResult::TimingError), "timing-error");
  EXPECT_STREQ(ResultName(StressResult::EnvironmentError), "environment-error");
  EXPECT_STREQ(ResultName(StressResult::Interrupted), "interrupted");
}

// Every sample line is "name{labels} value" or "name value", every name has HELP and TYPE
// before its first sample, and exactly one result is 1.
TEST(KvstressReport, MetricsAreWellFormedPrometheusText) {
  StressReport report = SampleReport();
  report.result = StressResult::Stable;
  report.sensors = SampledSensors();
  const std::string text = MetricsText(report, 61.7);
  std::istringstream lines(text);
  std::set<std::string> typed;
  int results = 0;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    // The metric name runs from after "# TYPE " (7 characters) up to the next space.
    if (line.rfind("# TYPE ", 0) == 0) typed.insert(line.substr(7, line.find(' ', 7) - 7));
    if (line.rfind("#", 0) == 0) continue;
    // A sample's name ends at its first brace or space, so labelled and plain samples are both
    // checked against the typed names.
    const std::string name = line.substr(0, line.find_first_of("{ "));
    EXPECT_TRUE(typed.count(name));
    const std::string value = line.substr(line.rfind(' ') + 1);
    EXPECT_NO_THROW((void)std::stod(value));
    // Summing over every result label must give exactly 1.
    if (name == "kvstress_result") results += std::stoi(value);
  }
  EXPECT_EQ(results, 1);
  // Values are rounded for printing: 61.7 elapsed seconds show as 61, 78.26 °C as 78.3, and 800.2
  // MHz as 800.
  for (const char* sample : {"kvstress_elapsed_seconds 61\n", "kvstress_passes_total{test=\"quicksort\"} 4\n",
                             "kvstress_score{test=\"quicksort\"} 40\n", "kvstress_score{test=\"prime\"} 0\n",
                             "kvstress_faults_total 0\n", "kvstress_result{result=\"stable\"} 1\n",
                             "kvstress_sensors_available 1\n", "kvstress_temperature_max_celsius 78.3\n",
                             "kvstress_clock_min_mhz 800\n", "kvstress_clock_max_mhz 4600\n",
                             "kvstress_throttle_events_total 4\n"})
    EXPECT_NE(text.find(sample), std::string::npos) << sample;
}

// A quantity the machine does not offer has no sample at all, never a 0.
TEST(KvstressReport, MetricsLeaveOutSensorsThatCannotBeRead) {
  StressReport report = SampleReport();
  report.sensors.available = true;
  // Clock readings without temperature: the clock samples appear, but the temperature and throttle
  // samples do not.
  report.sensors.clockMhz = sensors::SensorSummary::Clock{1416, 1416};
  const std::string partly = MetricsText(report, 1);
  EXPECT_NE(partly.find("kvstress_clock_max_mhz 1416\n"), std::string::npos);
  for (const std::string& text : {partly, MetricsText(SampleReport(), 1)}) {
    EXPECT_EQ(text.find("kvstress_temperature_max_celsius"), std::string::npos);
    EXPECT_EQ(text.find("kvstress_throttle_events_total"), std::string::npos);
  }
  // Default sensors give an available sample of 0, not a missing one.
  EXPECT_NE(MetricsText(SampleReport(), 1).find("kvstress_sensors_available 0\n"), std::string::npos);
}

TEST(KvstressReport, StatusLine) {
  const StressReport report = SampleReport();
  const std::string sensors = "CPU 71 \u00b0C, 800-3400 MHz";
  // 83.4 s elapsed shows as 0:01:23; of the planned 600 s, 516.6 remain, shown as 0:08:36. Each
  // test shows passes × last score, so quicksort is 4×40. A width of 0 leaves the line uncut.
  EXPECT_EQ(StatusText(report, 83.4, 600.0, sensors, 0),
            "0:01:23 / 0:08:36 left  CPU 71 \u00b0C, 800-3400 MHz  quicksort 4\u00d740  prime 0");
  // Without a planned duration only the elapsed time shows: 3725 s is 1:02:05.
  EXPECT_EQ(StatusText(report, 3725, std::nullopt, "no sensors", 0).substr(0, 19), "1:02:05  no sensors");
  // Cut to the terminal's width, never inside a character (° and × take two bytes each).
  for (int columns = 20; columns < 80; ++columns) {
    const std::string cut = StatusText(report, 83.4, 600.0, sensors, columns);
    EXPECT_LE(cut.size(), std::size_t(columns));
    // A last byte with both top bits set is the lead byte of a multi-byte UTF-8 character whose
    // continuation bytes were cut off.
    EXPECT_NE(static_cast<unsigned char>(cut.back()) & 0xC0, 0xC0) << "a character's first byte ends the line";
  }
}

TEST(KvstressReport, SensorsOnTheStatusLine) {
  sensors::SensorReading reading;
  EXPECT_EQ(SensorStatusText(reading), "no sensors");
  reading.throttleCount = 3;  // counters alone give nothing to show
  EXPECT_EQ(SensorStatusText(reading), "no sensors");
  reading.hottestCelsius = 70.6;
  reading.minClockMhz = 800;
  reading.maxClockMhz = 3400;
  // 70.6 °C rounds to 71 on the line.
  EXPECT_EQ(SensorStatusText(reading), "CPU 71 \u00b0C, 800-3400 MHz");
}

TEST(KvstressReport, StatusPacing) {
  // The first call is due for both pacers. After that, a terminal is due again 250 after the last
  // due call and plain output 10000 after it.
  StatusPacer terminal(true), plain(false);
  EXPECT_TRUE(terminal.Due(1000));
  EXPECT_FALSE(terminal.Due(1249));
  EXPECT_TRUE(terminal.Due(1250));
  EXPECT_TRUE(plain.Due(0));
  EXPECT_FALSE(plain.Due(9999));
  EXPECT_TRUE(plain.Due(10000));
}

}  // namespace
