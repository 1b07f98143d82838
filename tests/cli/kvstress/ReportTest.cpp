// What kvstress reports: the JSON summary (read back with a JSON parser), the metrics in the
// Prometheus text format, the status line and its pacing, the verdict and its table, the drives
// the peripherals test could not write.

#include "cli/kvstress/Report.h"
#include "cli/kvstress/DriveReport.h"
#include "core/run/RunRecordJson.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

StressReport SampleReport() {
  StressReport report({"quicksort", "prime"});
  for (const double score : {30.0, 10.0, 20.0, 40.0}) report.AddScore("quicksort", score);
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
  report.AddFault({"TPrime", "Exception", "2026-12-13T02:05:00Z", "fault", "Access violation at address 00"});
  report.result = StressResult::Fault;
  const json summary = json::parse(SummaryJson(report, "6.0.0.154").dump());
  for (const char* key : {"version", "machine", "options", "start", "end", "tests", "faults", "not_stopped",
                          "sensors", "result", "certificate_possible"})
    EXPECT_TRUE(summary.contains(key)) << key;
  EXPECT_FALSE(summary.contains("previous_run_interrupted"));
  EXPECT_EQ(summary["version"], "6.0.0.154");
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["tests"].size(), 2u);
  const json& quicksort = summary["tests"][0];
  EXPECT_EQ(quicksort["name"], "quicksort");
  EXPECT_EQ(quicksort["passes"], 4);
  EXPECT_EQ(quicksort["score"], json({{"min", 10.0}, {"median", 25.0}, {"max", 40.0}, {"last", 40.0}}));
  EXPECT_EQ(summary["tests"][1]["passes"], 0);
  EXPECT_TRUE(summary["tests"][1]["score"]["median"].is_null());
  EXPECT_EQ(summary["faults"][0], json({{"module", "TPrime"},
                                        {"text", "Exception"},
                                        {"time", "2026-12-13T02:05:00Z"},
                                        {"kind", "fault"},
                                        {"cause", "Access violation at address 00"}}));
  EXPECT_EQ(summary["not_stopped"], json::array());

  EXPECT_EQ(summary["sensors"], json({{"available", false}, {"reason", ""}}));
  report.sensors = SampledSensors();
  EXPECT_EQ(json::parse(SummaryJson(report, "6").dump())["sensors"],
            json::parse(sensors::ToJson(report.sensors).dump()));

  report.previousRunInterrupted = json{{"mode", "heat"}};
  EXPECT_EQ(SummaryJson(report, "6")["previous_run_interrupted"]["mode"], "heat");
}

// The chart's lines come last, after the result, and keep the order of their tests.
TEST(KvstressReport, SummaryEndsWithTheSeriesInTheRecordsOrder) {
  StressReport report = SampleReport();
  EXPECT_FALSE(SummaryJson(report, "6").contains("series")) << "a run without a record (per-core) has none";
  RunRecord record;
  record.AddScore("whetstone", 0.9, 150);
  record.AddScore("quicksort", 0.9, 900);
  record.AddSensors(0.9, 71.0, 3400.0);
  report.series = SeriesJson(record);
  const nlohmann::ordered_json summary = nlohmann::ordered_json::parse(SummaryJson(report, "6").dump(2));
  EXPECT_EQ(summary.items().begin().key(), "version");
  EXPECT_EQ(std::prev(summary.end()).key(), "series");
  const nlohmann::ordered_json& series = summary["series"];
  EXPECT_EQ(series["scores"].begin().key(), "whetstone");
  EXPECT_EQ(series["scores"]["quicksort"], nlohmann::ordered_json::parse("[[0.9, 900.0]]"));
  EXPECT_EQ(series["temperature_c"], nlohmann::ordered_json::parse("[[0.9, 71.0]]"));
  EXPECT_EQ(series["clock_mhz"], nlohmann::ordered_json::parse("[[0.9, 3400.0]]"));
  EXPECT_TRUE(series["sensors_unavailable"].is_null());
}

TEST(KvstressReport, ResultNames) {
  EXPECT_STREQ(ResultName(StressResult::EnvironmentError), "environment-error");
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
    if (line.rfind("# TYPE ", 0) == 0) typed.insert(line.substr(7, line.find(' ', 7) - 7));
    if (line.rfind("#", 0) == 0) continue;
    const std::string name = line.substr(0, line.find_first_of("{ "));
    EXPECT_TRUE(typed.count(name));
    const std::string value = line.substr(line.rfind(' ') + 1);
    EXPECT_NO_THROW((void)std::stod(value));
    if (name == "kvstress_result") results += std::stoi(value);
  }
  EXPECT_EQ(results, 1);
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
  report.sensors.clockMhz = sensors::SensorSummary::Clock{1416, 1416};
  const std::string partly = MetricsText(report, 1);
  EXPECT_NE(partly.find("kvstress_clock_max_mhz 1416\n"), std::string::npos);
  for (const std::string& text : {partly, MetricsText(SampleReport(), 1)}) {
    EXPECT_EQ(text.find("kvstress_temperature_max_celsius"), std::string::npos);
    EXPECT_EQ(text.find("kvstress_throttle_events_total"), std::string::npos);
  }
  EXPECT_NE(MetricsText(SampleReport(), 1).find("kvstress_sensors_available 0\n"), std::string::npos);
}

// The six tests a while into a run, on a machine with sensors, as the status line sees them.
StressReport SixTestsRunning() {
  StressReport report({"peripherals", "cache", "quicksort", "whetstone", "fibonacci", "prime"});
  const std::pair<const char*, std::pair<int, double>> tallies[] = {
      {"peripherals", {12, 3.25}},  {"cache", {345, 876.5}},    {"quicksort", {1234, 234.54}},
      {"whetstone", {87, 1523.12}}, {"fibonacci", {4321, 98.7}}, {"prime", {56, 10.5}}};
  for (const auto& [test, tally] : tallies)
    for (int pass = 0; pass < tally.first; ++pass) report.AddScore(test, tally.second);
  return report;
}

StatusFacts MinuteAndAHalfIn() {
  StatusFacts facts;
  facts.elapsedSeconds = 83.4;
  facts.secondsLeft = 516.6;
  facts.sensors = sensors::SensorReading{};
  facts.sensors->hottestCelsius = 70.6;
  facts.sensors->minClockMhz = 800;
  facts.sensors->maxClockMhz = 3400;
  return facts;
}

std::size_t Columns(const std::string& text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(KvstressReport, StatusLineInFull) {
  const StressReport report = SampleReport();
  StatusFacts facts = MinuteAndAHalfIn();
  EXPECT_EQ(StatusText(report.Tests(), facts, 0),
            "0:01:23 / 0:08:36 left  CPU 71 \u00b0C, 800-3400 MHz  quicksort 4\u00d740  prime 0");
  facts.secondsLeft.reset();
  facts.sensors = sensors::SensorReading{};
  facts.elapsedSeconds = 3725;
  EXPECT_EQ(StatusText(report.Tests(), facts, 0), "1:02:05  no sensors  quicksort 4\u00d740  prime 0");
}

// The width counts columns, not bytes: "°" and "×" take two bytes each and one column, so the
// full line of 72 columns (74 bytes) fits a terminal of 72 columns whole.
TEST(KvstressReport, StatusLineWidthCountsColumnsNotBytes) {
  const StressReport report = SampleReport();
  const std::string full = "0:01:23 / 0:08:36 left  CPU 71 \u00b0C, 800-3400 MHz  quicksort 4\u00d740  prime 0";
  ASSERT_EQ(full.size(), 74u);
  EXPECT_EQ(StatusText(report.Tests(), MinuteAndAHalfIn(), 72), full);
  EXPECT_NE(StatusText(report.Tests(), MinuteAndAHalfIn(), 71), full);
}

// Every test stays on the line: in full where the terminal is wide enough, with its passes alone
// at 160 columns, in the short form at 80; only a terminal too narrow for that is cut, and never
// inside a character.
TEST(KvstressReport, StatusLineFitsTheTerminal) {
  const StressReport report = SixTestsRunning();
  const StatusFacts facts = MinuteAndAHalfIn();
  const std::string wide = StatusText(report.Tests(), facts, 250);
  EXPECT_EQ(wide, StatusText(report.Tests(), facts, 0));
  EXPECT_NE(wide.find("whetstone 87\u00d71523.12"), std::string::npos) << wide;

  const std::string at160 = StatusText(report.Tests(), facts, 159);
  EXPECT_LE(Columns(at160), 159u) << at160;
  EXPECT_EQ(at160, "0:01:23 / 0:08:36 left  CPU 71 \u00b0C, 800-3400 MHz  peripherals 12  cache 345  quicksort 1234  "
                   "whetstone 87  fibonacci 4321  prime 56");

  const std::string at80 = StatusText(report.Tests(), facts, 79);
  EXPECT_LE(Columns(at80), 79u) << at80;
  EXPECT_EQ(at80, "0:01:23 8:36 left 71\u00b0C disk 12 cache 345 qsort 1234 whet 87 fib 4321 prime 56");

  for (int columns = 10; columns < 79; ++columns) {
    const std::string cut = StatusText(report.Tests(), facts, columns);
    EXPECT_LE(Columns(cut), std::size_t(columns));
    EXPECT_NE(static_cast<unsigned char>(cut.back()) & 0xC0, 0xC0) << "a character's first byte ends the line";
  }
}

// Troubleshooting and per-core runs say which step of how many runs, and the time left of the plan.
TEST(KvstressReport, StatusLineOfAStepByStepRun) {
  const StressReport report = SixTestsRunning();
  StatusFacts facts = MinuteAndAHalfIn();
  facts.step = 2;
  facts.steps = 6;
  facts.stepWhat = "whetstone";
  EXPECT_EQ(StatusText(report.Tests(), facts, 159).rfind("0:01:23 / 0:08:36 left  step 2/6 whetstone  CPU 71 \u00b0C", 0),
            0u);
  EXPECT_EQ(StatusText(report.Tests(), facts, 79).rfind("0:01:23 8:36 left 2/6 whet 71\u00b0C disk 12", 0), 0u);
  // A per-core run: no tests and no sensors of its own on the line.
  facts.stepWhat = "CPU 1 (core 1), prime";
  facts.sensors.reset();
  facts.secondsLeft = 4000;
  EXPECT_EQ(StatusText({}, facts, 79), "0:01:23 / 1:06:40 left  step 2/6 CPU 1 (core 1), prime");
  EXPECT_EQ(StatusText({}, facts, 50), "0:01:23 1:06:40 left 2/6 CPU 1 (core 1), prime");
}

// The verdict of each way a run ends, with the run's length as a person says it.
TEST(KvstressReport, VerdictLine) {
  const struct {
    StressResult result;
    std::optional<StressFault> fault;
    double seconds;
    std::string failed, verdict;
    std::vector<std::string> notStopped = {};
  } cases[] = {
      {StressResult::Stable, std::nullopt, 20.2, "", "PASSED: no fault in 20 s"},
      {StressResult::Stable, std::nullopt, 7200.4, "", "PASSED: no fault in 2 h 0 min"},
      {StressResult::Fault, StressFault{"TQuickSort", "Access violation at 0x00000000", "t"}, 7, "",
       "FAILED: TQuickSort: Access violation at 0x00000000 (after 7 s)"},
      {StressResult::TimingError, StressFault{"Timer", "Timing error", "t"}, 3725, "",
       "FAILED: Timer: Timing error (after 1 h 2 min)"},
      {StressResult::Fault, StressFault{"TPrime", "Exception", "t"}, 40, "Suspect cores: CPU 2 (core 2)",
       "FAILED: Suspect cores: CPU 2 (core 2) (after 40 s)"},
      {StressResult::Fault, StressFault{"TPrime", "Exception", "t", "fault", "Access violation at address 01"}, 9,
       "", "FAILED: TPrime: Exception (Access violation at address 01); not stopped after 10 s: TCache (after 9 s)",
       {"TCache"}},
      {StressResult::Fault, std::nullopt, 30, "", "FAILED: not stopped after 10 s: TCache, TPeripherals (after 30 s)",
       {"TCache", "TPeripherals"}},
      {StressResult::Interrupted, std::nullopt, 7.4, "", "INTERRUPTED after 7 s, no fault"},
      {StressResult::Interrupted, std::nullopt, 600, "", "INTERRUPTED after 10 min, no fault"},
      {StressResult::EnvironmentError, StressFault{"TCache", "File exists: /tmp/c/KVT6_Temp_1.tmp", "t"}, 65, "",
       "STOPPED: environment error: File exists: /tmp/c/KVT6_Temp_1.tmp (after 1 min 5 s)"},
  };
  for (const auto& c : cases) {
    StressReport report = SampleReport();
    report.result = c.result;
    if (c.fault) report.AddFault(*c.fault);
    report.notStopped = c.notStopped;
    EXPECT_EQ(VerdictLine(report, c.seconds, c.failed), c.verdict);
  }

  // Drives the peripherals test could not write follow any verdict.
  StressReport report = SampleReport();
  report.result = StressResult::Stable;
  report.drivesNotWritten = json::array({{{"drive", "d"}}, {{"drive", "e"}}});
  EXPECT_EQ(VerdictLine(report, 20, ""), "PASSED: no fault in 20 s; not tested: drives d, e (not written)");
  report.drivesNotWritten = json::array();
  EXPECT_EQ(VerdictLine(report, 20, ""), "PASSED: no fault in 20 s");
}

// What the peripherals test wrote between a run's start and its end: the drives it never wrote,
// with the reason of their latest failure, listed whatever the run's result.
TEST(KvstressReport, DrivesThePeripheralsTestCouldNotWrite) {
  std::array<platform::DriveEntry, 26> table{};
  table[2].root = "/c/";
  table[3].root = "/d/";
  workers::DriveWriteTally before{}, cWritten{}, dFailed{}, bothFailed{};
  before[3] = {0, 4, EACCES};  // failures before the run do not count
  cWritten[2] = {3, 0, 0};
  cWritten[3] = before[3];
  dFailed = cWritten;
  dFailed[3] = {0, 6, ENOSPC};
  bothFailed[2] = {0, 1, EFBIG};
  bothFailed[3] = {0, 6, ENOSPC};
  const struct {
    const char* what;
    const workers::DriveWriteTally& after;
    json notWritten;  // null: no key
  } cases[] = {
      {"nothing tried", before, nullptr},
      {"every drive written", cWritten, json::array()},
      {"one drive written", dFailed,
       json::array({{{"drive", "d"}, {"root", "/d/"}, {"reason", workers::DriveWriteErrorText(ENOSPC)}}})},
      {"none written", bothFailed,
       json::array({{{"drive", "c"}, {"root", "/c/"}, {"reason", workers::DriveWriteErrorText(EFBIG)}},
                    {{"drive", "d"}, {"root", "/d/"}, {"reason", workers::DriveWriteErrorText(ENOSPC)}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StressReport report = SampleReport();
    report.result = StressResult::Interrupted;
    ReportUnwrittenDrives(workers::DriveWritesSince(before, c.after), table, report);
    EXPECT_EQ(report.result, StressResult::Interrupted) << "the controller reports a run that wrote no drive";
    if (!c.notWritten.is_null()) {
      EXPECT_EQ(report.drivesNotWritten, c.notWritten);
    }
    EXPECT_EQ(report.drivesNotWritten.has_value(), &c.after != &before);
    EXPECT_TRUE(report.Faults().empty());
  }
  EXPECT_EQ(workers::DriveWriteErrorText(0), "the file could not be written");
}

// Per test the passes and the lowest, median and highest score; the memory test, the vector unit
// and the sensors where they were there; never wider than 80 columns.
TEST(KvstressReport, ResultTable) {
  StressReport report = SampleReport();
  report.memory = json{{"bytes", 1 << 30}, {"bytes_moved", 48318382080ull}, {"error_count", 1}};
  report.vector = json{{"isa", "avx2"}, {"lanes", 8}};
  report.drivesNotWritten = json::array({{{"drive", "d"}, {"root", "/mnt/d/"}, {"reason", "No space left on device"}}});
  report.sensors = SampledSensors();
  const std::vector<std::string> lines = ResultTableLines(report);
  const std::vector<std::string> expected = {
      "test           passes      min score         median      max score",
      "quicksort           4          10.00          25.00          40.00",
      "prime               0              -              -              -",
      "memory: 1024 MiB working set, 45.0 GiB written and checked, 1 error",
      "vector: avx2, 8 lanes",
      "drive d not written, not tested: No space left on device (/mnt/d/)",
      "sensors: CPU 41-78 \u00b0C, 800-4600 MHz, 4 throttle events"};
  EXPECT_EQ(lines, expected);

  StressReport heat({});
  heat.sensors.reason = Sentence::Words(std::string(200, 'r'));
  const std::vector<std::string> none = ResultTableLines(heat);
  ASSERT_EQ(none.size(), 1u) << "a heat run has no tests, memory or vector unit";
  EXPECT_EQ(Columns(none[0]), 80u);
  EXPECT_EQ(none[0].substr(0, 16), "sensors: none (r");
  EXPECT_EQ(none[0].substr(77), "...");
}

TEST(KvstressReport, SensorsOnTheStatusLine) {
  sensors::SensorReading reading;
  EXPECT_EQ(SensorStatusText(reading), "no sensors");
  reading.throttleCount = 3;  // counters alone give nothing to show
  EXPECT_EQ(SensorStatusText(reading), "no sensors");
  reading.hottestCelsius = 70.6;
  reading.minClockMhz = 800;
  reading.maxClockMhz = 3400;
  EXPECT_EQ(SensorStatusText(reading), "CPU 71 \u00b0C, 800-3400 MHz");
}

TEST(KvstressReport, StatusPacing) {
  StatusPacer terminal(true), plain(false);
  EXPECT_TRUE(terminal.Due(1000));
  EXPECT_FALSE(terminal.Due(1249));
  EXPECT_TRUE(terminal.Due(1250));
  EXPECT_TRUE(plain.Due(0));
  EXPECT_FALSE(plain.Due(9999));
  EXPECT_TRUE(plain.Due(10000));
}

}  // namespace

// The faults by kind for the alerts: every kind has a sample, 0 where none came.
TEST(KvstressReport, MetricsCountTheFindingsByKind) {
  StressReport report = SampleReport();
  report.AddFault({"TPrime", "TPrime: no pass for 62 s (the longest pass took 3 s)", "t"});
  report.AddFault({"TPrime", "Wrong result: expected 9592, found 9591", "t"});
  report.AddFault({"TQuickSort", "Exception", "t"});
  const std::string text = MetricsText(report, 1);
  for (const char* sample :
       {"kvstress_findings_total{kind=\"hung\"} 1\n", "kvstress_findings_total{kind=\"wrong-result\"} 1\n",
        "kvstress_findings_total{kind=\"fault\"} 1\n", "kvstress_findings_total{kind=\"memory-errors\"} 0\n",
        "kvstress_faults_total 3\n"})
    EXPECT_NE(text.find(sample), std::string::npos) << sample;
}
