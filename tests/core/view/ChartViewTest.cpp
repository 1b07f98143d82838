// The chart of a run as the windows and the PNG draw it, in both languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/run/RunRecord.h"
#include "core/view/ChartView.h"
#include "core/view/Languages.h"

namespace {

const Language& Chinese() { return view::ChineseLanguage(); }
const Language& English() { return EnglishLanguage(); }

// A recorded run: three tests, the temperature rising while the clock and the scores fall.
RunRecord RecordedRun(int seconds = 40) {
  RunRecord record;
  for (int t = 0; t < seconds; ++t) {
    const double heat = t / static_cast<double>(seconds);
    record.AddScore("quicksort", t, 900 - 300 * heat);
    record.AddScore("whetstone", t + 0.5, 150 - 40 * heat);
    if (t % 2 == 0) record.AddScore("prime", t, 400 - 100 * heat);
    record.AddSensors(t, 50 + 45 * heat, 4200 - 2000 * heat);
  }
  return record;
}

const view::ChartLine* LineOf(const view::ChartView& chart, view::ChartScale scale, const std::string& test = "") {
  for (const view::ChartLine& line : chart.lines)
    if (line.scale == scale && line.test == test) return &line;
  return nullptr;
}

void ExpectInside(const TimeSeries& series, const view::ChartAxis& axis, const view::ChartView& chart) {
  for (const ChartPoint& point : series.Points()) {
    EXPECT_GE(point.value, axis.min);
    EXPECT_LE(point.value, axis.max);
    EXPECT_LE(point.seconds / chart.secondsPerUnit, chart.time.max);
  }
}

// Each test's line, in the order of its first score, then the sensors' on axes of their own; every
// point inside its axes.
TEST(ChartView, ShowsEachRecordedSeriesWithSensorsOnAxesOfTheirOwn) {
  const RunRecord record = RecordedRun();
  const view::ChartView chart = view::ChartOf(record, English());
  ASSERT_EQ(chart.lines.size(), 5u);
  const std::pair<const char*, const char*> tests[] = {
      {"quicksort", "Quick sort"}, {"whetstone", "Floating pt"}, {"prime", "Modular"}};
  for (std::size_t i = 0; i < std::size(tests); ++i) {
    EXPECT_EQ(chart.lines[i].test, tests[i].first);
    EXPECT_EQ(chart.lines[i].name, tests[i].second);
    EXPECT_EQ(chart.lines[i].series, &record.tests[i].scores);
    EXPECT_EQ(chart.lines[i].pen, view::LinePen::Solid);
    ExpectInside(record.tests[i].scores, chart.score, chart);
  }
  EXPECT_EQ(chart.lines[3].scale, view::ChartScale::Temperature);
  EXPECT_EQ(chart.lines[3].series, &record.temperature);
  EXPECT_EQ(chart.lines[3].name, "temperature (°C)");
  EXPECT_EQ(chart.lines[4].scale, view::ChartScale::Clock);
  EXPECT_EQ(chart.lines[4].name, "clock (MHz)");
  ASSERT_TRUE(chart.temperature && chart.clock);
  ExpectInside(record.temperature, *chart.temperature, chart);
  ExpectInside(record.clockMhz, *chart.clock, chart);
  EXPECT_EQ(chart.time.title, "time (s)");
  EXPECT_EQ(chart.score.title, "score");
  EXPECT_EQ(chart.scoreNote, "");
  EXPECT_EQ(chart.sensorNote, "");
  EXPECT_FALSE(chart.mark.has_value());

  const view::ChartView chinese = view::ChartOf(record, Chinese());
  EXPECT_EQ(chinese.lines[2].name, "模块性测试");
  EXPECT_EQ(chinese.time.title, "时间 (秒)");
  EXPECT_EQ(chinese.score.title, "得分");
  EXPECT_EQ(chinese.temperature->title, "温度 (°C)");
  EXPECT_EQ(chinese.clock->title, "频率 (MHz)");
}

// The time axis's unit follows the run's length: seconds up to 5 minutes, minutes up to 5
// hours, then hours.
TEST(ChartView, TheTimeUnitFollowsTheRunsLength) {
  const struct {
    double span, secondsPerUnit;
    const char *english, *chinese;
  } cases[] = {{299, 1, "time (s)", "时间 (秒)"},
               {300, 1, "time (s)", "时间 (秒)"},
               {301, 60, "time (min)", "时间 (分)"},
               {18000, 60, "time (min)", "时间 (分)"},
               {18001, 3600, "time (h)", "时间 (小时)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    RunRecord record;
    record.AddScore("cache", 0, 10);
    record.AddScore("cache", c.span, 10);
    const view::ChartView chart = view::ChartOf(record, English());
    EXPECT_EQ(chart.secondsPerUnit, c.secondsPerUnit);
    EXPECT_EQ(chart.time.title, c.english);
    EXPECT_EQ(view::ChartOf(record, Chinese()).time.title, c.chinese);
    EXPECT_EQ(chart.time.min, 0);
    EXPECT_GE(chart.time.max, c.span / c.secondsPerUnit);
    EXPECT_LT(chart.time.max, 2 * c.span / c.secondsPerUnit);
  }
}

// Round ends and a round step between ticks, about as many ticks as asked for.
TEST(ChartView, AxesEndAtRoundNumbers) {
  const struct {
    double min, max;
    double roundMin, roundMax;
    int ticks;
  } cases[] = {
      {0, 990, 0, 1000, 6},  // step 200
      {0, 1100, 0, 1500, 4},  // step 500
      {0, 66, 0, 80, 5},     // step 20
      {45, 69, 40, 70, 4},   // step 10
      {0, 1, 0, 1, 6},       // 0.25 is not round: step 0.2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    const view::ChartAxis axis = view::RoundAxis("t", c.min, c.max);
    EXPECT_DOUBLE_EQ(axis.min, c.roundMin);
    EXPECT_DOUBLE_EQ(axis.max, c.roundMax);
    EXPECT_EQ(axis.ticks, c.ticks);
  }
  // An empty range stays as it is.
  EXPECT_EQ(view::RoundAxis("t", 3, 3).max, 3);
}

// A machine without sensors: the scores alone, and the note says why there are no more, in full,
// in the language asked for.
TEST(ChartView, WithoutSensorsSaysSoInFullInItsLanguage) {
  RunRecord record;
  record.AddScore("prime", 1, 400);
  record.sensorsUnavailable = Sentence::Joined(
      {Sentence("SensorText", "无法读取 %1", {Sentence::Words("/sys/class/hwmon")}), Sentence("SensorText", "在 Windows 上不读取")},
      "; ");
  const view::ChartView english = view::ChartOf(record, English());
  EXPECT_EQ(english.sensorNote, "no sensors: cannot read /sys/class/hwmon; not read on Windows");
  const view::ChartView chinese = view::ChartOf(record, Chinese());
  EXPECT_EQ(chinese.sensorNote, "无传感器: 无法读取 /sys/class/hwmon; 在 Windows 上不读取");
  for (const view::ChartView* chart : {&english, &chinese}) {
    EXPECT_FALSE(chart->temperature || chart->clock);
    ASSERT_EQ(chart->lines.size(), 1u);
    EXPECT_EQ(chart->lines[0].scale, view::ChartScale::Score);
  }
}

// Each test has its own colour, the same in every run and whatever order its first score came in,
// and the name the main window gives it.
TEST(ChartView, EachTestHasAFixedColourOfItsOwnAndTheWindowsName) {
  const char* const tests[] = {"peripherals", "cache", "quicksort", "whetstone", "fibonacci", "prime", "memory", "vector"};
  RunRecord forward, reversed;
  for (std::size_t i = 0; i < std::size(tests); ++i) {
    forward.AddScore(tests[i], 1, 100);
    reversed.AddScore(tests[std::size(tests) - 1 - i], 1, 100);
  }
  const view::ChartView chinese = view::ChartOf(forward, Chinese());
  const view::ChartView english = view::ChartOf(reversed, English());
  const view::Rgb sensors[] = {LineOf(view::ChartOf(RecordedRun(), English()), view::ChartScale::Temperature)->colour,
                               LineOf(view::ChartOf(RecordedRun(), English()), view::ChartScale::Clock)->colour};
  std::vector<view::Rgb> colours;
  for (const char* test : tests) {
    SCOPED_TRACE(test);
    const view::Rgb colour = LineOf(chinese, view::ChartScale::Score, test)->colour;
    EXPECT_EQ(LineOf(english, view::ChartScale::Score, test)->colour, colour);
    EXPECT_EQ(view::TestColour(test), colour);
    // Far enough from every other test's colour, and from the sensors' red and grey, to tell apart.
    const auto distance = [&colour](view::Rgb other) {
      return std::abs(colour.red - other.red) + std::abs(colour.green - other.green) + std::abs(colour.blue - other.blue);
    };
    for (const view::Rgb& other : colours) EXPECT_GT(distance(other), 90);
    for (const view::Rgb& sensor : sensors) EXPECT_GT(distance(sensor), 90);
    colours.push_back(colour);
  }
  const std::pair<const char*, const char*> names[] = {
      {"quicksort", "快速分类"}, {"prime", "模块性测试"}, {"peripherals", "外围设备测试"}, {"memory", "内存测试"}};
  for (const auto& [test, caption] : names) EXPECT_EQ(LineOf(chinese, view::ChartScale::Score, test)->name, caption);
  EXPECT_EQ(LineOf(english, view::ChartScale::Score, "quicksort")->name, "Quick sort");
  EXPECT_EQ(LineOf(english, view::ChartScale::Score, "vector")->name, "Vector test");
  // Beside kvstress's output, the name it gives the test as well; a name of no test as it is, in grey.
  RunRecord unknown;
  unknown.AddScore("prime", 1, 1);
  unknown.AddScore("teleport", 1, 1);
  const view::ChartView both = view::ChartOf(unknown, English(), view::TestNaming::WindowAndRecorded);
  EXPECT_EQ(both.lines[0].name, "Modular (prime)");
  EXPECT_EQ(both.lines[1].name, "teleport");
  EXPECT_EQ(both.lines[1].colour, view::TestColour("teleport"));
  EXPECT_EQ(std::count_if(colours.begin(), colours.end(), [](view::Rgb c) { return c == view::TestColour("teleport"); }), 0);
}

// A heat run (sensors only, no scores) has axes of its own: the scores keep their first range,
// the time axis its first minute until a point comes, the temperature its margin of 5 °C, the
// clock starts at 0; the note says why there is no score line.
TEST(ChartView, ARunWithoutScoresSaysWhyAndFitsItsAxes) {
  RunRecord heat;
  const view::ChartView empty = view::ChartOf(heat, Chinese());
  EXPECT_EQ(empty.time.max, 60);
  EXPECT_EQ(empty.score.max, 100);
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_NE(empty.scoreNote.find("最大热负荷"), std::string::npos);
  EXPECT_EQ(view::ChartOf(heat, English()).scoreNote,
            "no scores yet: each test scores at the end of its first pass, and the maximum heat load mode scores nothing");

  for (int t = 0; t < 20; ++t) heat.AddSensors(t, 45.0 + t, 2000.0);
  const view::ChartView chart = view::ChartOf(heat, English());
  EXPECT_EQ(chart.score.max, 100);
  EXPECT_LE(chart.time.max, 20 * 1.5);
  ASSERT_TRUE(chart.temperature && chart.clock);
  EXPECT_LE(chart.temperature->min, 45 - 5);
  EXPECT_GE(chart.temperature->max, 64 + 5);
  EXPECT_LT(chart.temperature->max, 90);
  EXPECT_EQ(chart.clock->min, 0);
  EXPECT_GE(chart.clock->max, 2000 * 1.1);
  EXPECT_NE(chart.scoreNote, "");

  RunRecord normal;
  normal.AddScore("prime", 1, 400);
  EXPECT_EQ(view::ChartOf(normal, Chinese()).scoreNote, "");
}

// kvplot's title and the fault's line of a summary, in either language; what the summary lacks
// is left out, never made up. The mark stands at the fault's moment in the time axis's unit.
TEST(ChartView, NotesOfASummaryMarkTheFault) {
  const auto summary = nlohmann::ordered_json::parse(R"({
      "machine": {"cpu": {"name": "Core i7", "brand": "Intel(R) Core(TM) i7-8700  "}, "host": "bench1"},
      "start": "2026-12-14T01:07:41Z", "result": "fault",
      "faults": [{"module": "TQuickSort", "text": "Exception", "time": "2026-12-14T01:09:11Z"}]})");
  const view::PlotNotes english = view::NotesOfSummary(summary, English());
  EXPECT_EQ(english.title, "bench1 (Intel(R) Core(TM) i7-8700), started 2026-12-14 01:07:41 UTC: FAILED: fault");
  EXPECT_EQ(english.faultSeconds, 90.0);
  EXPECT_EQ(english.faultCaption, "fault (TQuickSort)");
  const view::PlotNotes chinese = view::NotesOfSummary(summary, Chinese());
  EXPECT_EQ(chinese.title, "bench1 (Intel(R) Core(TM) i7-8700)，2026-12-14 01:07:41 UTC 开始：失败：故障");
  EXPECT_EQ(chinese.faultCaption, "故障 (TQuickSort)");

  const struct {
    const char *result, *english, *chinese;
  } verdicts[] = {{"stable", "PASSED", "通过"},
                  {"timing-error", "FAILED: timing error", "失败：计时错误"},
                  {"environment-error", "STOPPED: environment error", "停止：环境错误"},
                  {"interrupted", "INTERRUPTED, no fault", "中断，无故障"},
                  {"unheard-of", "unheard-of", "unheard-of"}};
  for (const auto& v : verdicts) {
    const auto bare = nlohmann::ordered_json{{"result", v.result}, {"faults", nlohmann::ordered_json::array()}};
    EXPECT_EQ(view::NotesOfSummary(bare, English()).title, v.english);
    EXPECT_EQ(view::NotesOfSummary(bare, Chinese()).title, v.chinese);
    EXPECT_FALSE(view::NotesOfSummary(bare, English()).faultSeconds.has_value());
  }

  view::ChartView chart = view::ChartOf(RecordedRun(40), English());
  view::MarkFault(chart, english);
  ASSERT_TRUE(chart.mark.has_value());
  EXPECT_EQ(chart.mark->at, 90);
  EXPECT_EQ(chart.time.max, 90) << "the time axis reaches the fault";
  EXPECT_EQ(chart.mark->name, "fault (TQuickSort)");
  EXPECT_EQ(chart.mark->pen, view::LinePen::Dotted);
}

// kvplot writes a PNG file whatever the name given: a name without a suffix gets ".png".
TEST(ChartView, ANameWithoutSuffixGetsPng) {
  const std::pair<std::string, std::string> names[] = {
      {"en-chart", "en-chart.png"},
      {"/home/user/run.v2/chart", "/home/user/run.v2/chart.png"},
      {"/home/user/chart.png", "/home/user/chart.png"},
      {"/home/user/chart.PNG", "/home/user/chart.PNG"},
      {"", ""},
  };
  for (const auto& [given, written] : names) EXPECT_EQ(view::PngFileName(given), written) << given;
}

// The chart window's own captions.
TEST(ChartView, TheWindowsCaptions) {
  EXPECT_EQ(view::ChartFormTitle(Chinese()), "性能曲线");
  EXPECT_EQ(view::ChartFormTitle(English()), "Performance Chart");
  EXPECT_EQ(view::SavePngCaption(Chinese()), "保存为PNG");
  EXPECT_EQ(view::CannotWriteCaption(English()), "Cannot write file");
}

}  // namespace
