#include "core/view/ChartView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/platform/Time.h"
#include "core/view/MainView.h"
#include "core/workers/TestTable.h"

namespace view {

namespace {

constexpr const char* Context = "TChartForm";

std::string Text(const char* text, const Language& language) { return language.translate(Context, text); }

// One colour per test by its step, far from each other and from the sensors' red and grey.
constexpr Rgb StepColours[LastStep] = {
    {0x17, 0xbe, 0xcf},  // peripherals: cyan
    {0x8c, 0x56, 0x4b},  // cache: brown
    {0x1f, 0x77, 0xb4},  // quicksort: blue
    {0xff, 0x7f, 0x0e},  // whetstone: orange
    {0x2c, 0xa0, 0x2c},  // fibonacci: green
    {0x94, 0x67, 0xbd},  // prime: purple
    {0xe3, 0x77, 0xc2},  // memory: pink
    {0xbc, 0xbd, 0x22},  // vector: olive
    {0x39, 0x3b, 0x79},  // gpu-memory: indigo
    {0x84, 0x3c, 0x39},  // gpu-compute: dark red-brown
};
constexpr Rgb Grey{0xa0, 0xa0, 0xa4}, Red{0xff, 0, 0}, DarkGrey{0x80, 0x80, 0x80}, Black{0, 0, 0};

// Before any point: the first minute and scores up to 100.
constexpr double DefaultSeconds = 60, DefaultScore = 100;

struct Extent {
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  bool Empty() const { return low > high; }
  void Include(const TimeSeries& series) {
    for (const ChartPoint& point : series.Points()) {
      low = std::min(low, point.value);
      high = std::max(high, point.value);
    }
  }
};

// A round number near x: at least x (ceiling), or the nearest; 1, 2 or 5 times a power of ten.
double RoundNumber(double x, bool ceiling) {
  const double power = std::pow(10.0, std::floor(std::log10(x)));
  const double q = x / power;
  if (ceiling) return (q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10) * power;
  return (q < 1.5 ? 1 : q < 3 ? 2 : q < 7 ? 5 : 10) * power;
}

std::string TestName(const std::string& recorded, const Language& language, TestNaming naming) {
  const TestEntry* test = TestNamed(recorded);
  if (!test) return recorded;
  const std::string name = TestCaption(*test, language);
  return naming == TestNaming::Window ? name : name + " (" + recorded + ")";
}

// Seconds up to 5 minutes, minutes up to 5 hours, then hours.
void ChooseTimeUnit(double span, ChartView& chart, const Language& language) {
  chart.secondsPerUnit = span <= 300 ? 1 : span <= 300 * 60 ? 60 : 3600;
  const std::string title = Text(chart.secondsPerUnit == 1    ? TRANSLATABLE("TChartForm", "时间 (秒)")
                                 : chart.secondsPerUnit == 60 ? TRANSLATABLE("TChartForm", "时间 (分)")
                                                              : TRANSLATABLE("TChartForm", "时间 (小时)"),
                                 language);
  // Without a point (a heat run on a machine without sensors) the axis keeps its first minute.
  chart.time = span > 0 ? RoundAxis(title, 0, std::max(span / chart.secondsPerUnit, 1.0))
                        : ChartAxis{title, 0, DefaultSeconds};
  chart.time.labelFormat = "%g";  // minutes and hours in fractions
}

// A sensor's line and axis, from its first point. Temperatures get a margin of 5 °C around their
// range, clocks start at 0.
void AddSensor(const TimeSeries& series, ChartScale scale, const Language& language, ChartView& chart) {
  Extent extent;
  extent.Include(series);
  if (extent.Empty()) return;
  const bool temperature = scale == ChartScale::Temperature;
  const std::string title = temperature ? Text(TRANSLATABLE("TChartForm", "温度 (°C)"), language)
                                        : Text(TRANSLATABLE("TChartForm", "频率 (MHz)"), language);
  (temperature ? chart.temperature : chart.clock) =
      temperature ? RoundAxis(title, std::floor(extent.low - 5), std::ceil(extent.high + 5))
                  : RoundAxis(title, 0, std::max(extent.high * 1.1, 1.0));
  chart.lines.push_back({title, temperature ? Red : DarkGrey, LinePen::Dashed, scale, &series, ""});
}

}  // namespace

Rgb TestColour(const std::string& test) {
  const TestEntry* entry = TestNamed(test);
  return entry ? StepColours[entry->step - 1] : Grey;
}

ChartAxis RoundAxis(std::string title, double min, double max, int ticks) {
  ChartAxis axis{std::move(title), min, max, ticks};
  if (!(max > min) || ticks < 2) return axis;
  const double step = RoundNumber(RoundNumber(max - min, true) / (ticks - 1), false);
  const double first = std::floor(min / step), last = std::ceil(max / step);
  axis.min = first * step;
  axis.max = last * step;
  axis.ticks = int(last - first) + 1;
  return axis;
}

ChartView ChartOf(const RunRecord& record, const Language& language, TestNaming naming) {
  ChartView chart;
  ChooseTimeUnit(record.Span(), chart, language);
  Extent scores;
  for (const RunRecord::TestSeries& test : record.tests) {
    chart.lines.push_back({TestName(test.name, language, naming), TestColour(test.name), LinePen::Solid,
                           ChartScale::Score, &test.scores, test.name});
    scores.Include(test.scores);
  }
  const std::string scoreTitle = Text(TRANSLATABLE("TChartForm", "得分"), language);
  chart.score = scores.Empty() ? ChartAxis{scoreTitle, 0, DefaultScore}
                               : RoundAxis(scoreTitle, 0, std::max(scores.high * 1.1, 1.0));
  AddSensor(record.temperature, ChartScale::Temperature, language, chart);
  AddSensor(record.clockMhz, ChartScale::Clock, language, chart);
  if (record.tests.empty())
    chart.scoreNote = Text(
        TRANSLATABLE("TChartForm", "尚无得分：每个测试在第一遍结束时得分，“达到CPU最大热负荷”模式不计分"), language);
  if (!record.sensorsUnavailable.Empty())
    chart.sensorNote = Sentence(Context, TRANSLATABLE("TChartForm", "无传感器: %1"), {record.sensorsUnavailable}).In(language);
  return chart;
}

std::string ChartFormTitle(const Language& language) { return Text(TRANSLATABLE("TChartForm", "性能曲线"), language); }
std::string SavePngCaption(const Language& language) { return Text(TRANSLATABLE("TChartForm", "保存为PNG"), language); }
std::string CannotWriteCaption(const Language& language) {
  return Text(TRANSLATABLE("TChartForm", "无法写入文件"), language);
}

// ---- kvplot's notes

namespace {

// The verdict of a summary's result, in the words of kvstress's last line.
std::string VerdictText(const std::string& result, const Language& language) {
  if (result == "stable") return Text(TRANSLATABLE("TChartForm", "通过"), language);
  if (result == "fault") return Text(TRANSLATABLE("TChartForm", "失败：故障"), language);
  if (result == "timing-error") return Text(TRANSLATABLE("TChartForm", "失败：计时错误"), language);
  if (result == "environment-error") return Text(TRANSLATABLE("TChartForm", "停止：环境错误"), language);
  if (result == "interrupted") return Text(TRANSLATABLE("TChartForm", "中断，无故障"), language);
  return result;
}

// A member of an object; null for anything else (a summary of an older kvstress lacks some).
nlohmann::ordered_json Member(const nlohmann::ordered_json& json, const char* key) {
  return json.is_object() && json.contains(key) ? json[key] : nlohmann::ordered_json();
}

// A text member without the blanks around it (a processor's brand string has some); empty for
// anything else.
std::string TextMember(const nlohmann::ordered_json& json, const char* key) {
  const nlohmann::ordered_json member = Member(json, key);
  if (!member.is_string()) return "";
  const std::string text = member.get<std::string>();
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "host (processor), started 2026-12-14 01:07:41 UTC: PASSED": the machine, the date and the
// verdict, from what the summary holds of them.
std::string Title(const nlohmann::ordered_json& summary, const Language& language) {
  const nlohmann::ordered_json machine = Member(summary, "machine");
  std::string processor = TextMember(Member(machine, "cpu"), "brand");
  if (processor.empty()) processor = TextMember(Member(machine, "cpu"), "name");
  std::string title = TextMember(machine, "host");
  if (!processor.empty()) title += (title.empty() ? "" : " ") + ("(" + processor + ")");
  std::string start = TextMember(summary, "start");
  if (start.size() == 20) start = start.substr(0, 10) + " " + start.substr(11, 8) + " UTC";
  if (!start.empty())
    title = Sentence(Context, TRANSLATABLE("TChartForm", "%1，%2 开始"), {Sentence::Words(title), Sentence::Words(start)})
                .In(language);
  const std::string verdict = VerdictText(TextMember(summary, "result"), language);
  if (title.empty() || verdict.empty()) return title + verdict;
  return Sentence(Context, TRANSLATABLE("TChartForm", "%1：%2"), {Sentence::Words(title), Sentence::Words(verdict)})
      .In(language);
}

// The moment of the run's first fault and its line's name; nothing without a fault or times.
void NoteFirstFault(const nlohmann::ordered_json& summary, const Language& language, PlotNotes& notes) {
  const nlohmann::ordered_json faults = Member(summary, "faults");
  if (!faults.is_array() || faults.empty()) return;
  const auto start = platform::UnixSecondsOfIso8601(TextMember(summary, "start"));
  const auto fault = platform::UnixSecondsOfIso8601(TextMember(faults[0], "time"));
  if (!start || !fault || *fault < *start) return;
  notes.faultSeconds = double(*fault - *start);
  const std::string module = TextMember(faults[0], "module");
  notes.faultCaption = Text(TRANSLATABLE("TChartForm", "故障"), language) + (module.empty() ? "" : " (" + module + ")");
}

}  // namespace

PlotNotes NotesOfSummary(const nlohmann::ordered_json& summary, const Language& language) {
  PlotNotes notes;
  notes.title = Title(summary, language);
  NoteFirstFault(summary, language, notes);
  return notes;
}

void MarkFault(ChartView& chart, const PlotNotes& notes) {
  if (!notes.faultSeconds) return;
  const double at = *notes.faultSeconds / chart.secondsPerUnit;
  chart.time.max = std::max(chart.time.max, at);
  chart.mark = ChartMark{at, notes.faultCaption, Black, LinePen::Dotted};
}

std::string PngFileName(const std::string& name) {
  if (name.empty() || std::filesystem::path(name).has_extension()) return name;
  return name + ".png";
}

}  // namespace view
