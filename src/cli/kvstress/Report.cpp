/*
 * Turns a StressReport, the tally of a run's test scores and faults, into its outputs: the JSON
 * summary, the Prometheus metrics text, the status line, the closing verdict and the results
 * table. StressReport collects scores for each named test and faults in the order they arrive.
 * SummaryJson, MetricsText and ResultTableLines read those tallies along with optional parts
 * (memory, vector, gpu, per-core, sweep and others) that appear only when they are set. The status
 * line is built in three forms, widest first, and the first that fits the terminal is used.
 * StatusPacer tells a caller when an update is due.
 */
#include "cli/kvstress/Report.h"

#include "core/run/RunText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "cli/kvstress/TextColumns.h"
#include "core/fleet/Findings.h"

namespace {

using nlohmann::json;

// Every result in one list, so the metrics give each result its own 0 or 1 sample.
constexpr StressResult kResults[] = {StressResult::Running,     StressResult::Stable,
                                     StressResult::Fault,       StressResult::TimingError,
                                     StressResult::EnvironmentError, StressResult::Interrupted};

// The width every results-table line is cut to by FitTable.
constexpr std::size_t kTableColumns = 80;

struct ScoreRange {
  double min, median, max;
};

// The lowest, median and highest of the scores; none without a score.
std::optional<ScoreRange> RangeOf(std::vector<double> scores) {
  // The vector is a copy, so sorting it leaves the caller's pass order intact.
  if (scores.empty()) return std::nullopt;
  std::sort(scores.begin(), scores.end());
  const std::size_t middle = scores.size() / 2;
  // With an odd count the middle score is used; with an even count, the mean of the two middle
  // ones. For example, {3, 1, 2, 4} sorts to {1, 2, 3, 4}, middle is 2, and the median is (2 + 3)
  // / 2 = 2.5.
  const double median = scores.size() % 2 ? scores[middle] : (scores[middle - 1] + scores[middle]) / 2;
  // Rounded as the scores are: two decimals.
  return ScoreRange{scores.front(), std::round(median * 100) / 100, scores.back()};
}

nlohmann::ordered_json ScoreStatistics(const std::vector<double>& scores) {
  const std::optional<ScoreRange> range = RangeOf(scores);
  // Without a score every key is still present, as null, so the summary has the same shape for
  // every test.
  if (!range) return {{"min", nullptr}, {"median", nullptr}, {"max", nullptr}, {"last", nullptr}};
  // "last" is the final score in pass order, taken from the unsorted input.
  return {{"min", range->min}, {"median", range->median}, {"max", range->max}, {"last", scores.back()}};
}

// A number as Prometheus reads it: plain decimal, no exponent for the values scores take.
std::string MetricValue(double value) {
  char text[64];
  // %.6g keeps six significant digits and drops trailing zeros: 12.5 prints as "12.5" and 3 prints
  // as "3".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

void Metric(std::ostringstream& out, const char* name, const char* type, const char* help) {
  // The "# HELP" and "# TYPE" lines that precede a metric's samples in the Prometheus text format.
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

// The sensors over the run so far; a quantity the machine does not offer has no sample, so
// that it never reads as 0.
void SensorMetrics(std::ostringstream& out, const sensors::SensorSummary& summary) {
  Metric(out, "kvstress_sensors_available", "gauge", "1 when a temperature, clock or throttle counter can be read.");
  // The bool streams as 1 or 0.
  out << "kvstress_sensors_available " << summary.available << '\n';
  if (summary.temperature) {
    Metric(out, "kvstress_temperature_max_celsius", "gauge", "Hottest CPU temperature of the run.");
    // Rounded to one decimal, as 71.26 becomes 71.3.
    out << "kvstress_temperature_max_celsius " << MetricValue(std::round(summary.temperature->max * 10) / 10) << '\n';
  }
  if (summary.clockMhz) {
    Metric(out, "kvstress_clock_min_mhz", "gauge", "Lowest CPU clock of the run.");
    out << "kvstress_clock_min_mhz " << MetricValue(std::round(summary.clockMhz->min)) << '\n';
    Metric(out, "kvstress_clock_max_mhz", "gauge", "Highest CPU clock of the run.");
    out << "kvstress_clock_max_mhz " << MetricValue(std::round(summary.clockMhz->max)) << '\n';
  }
  if (summary.throttleEvents) {
    Metric(out, "kvstress_throttle_events_total", "counter", "Thermal throttle events counted during the run.");
    out << "kvstress_throttle_events_total " << *summary.throttleEvents << '\n';
  }
}

// The faults by what they found (a hung worker, a wrong result, ...), every kind with a sample.
void FindingMetrics(std::ostringstream& out, const std::vector<StressFault>& faults) {
  Metric(out, "kvstress_findings_total", "counter", "Faults of this run by kind: hung, wrong-result, memory-errors, ...");
  // Every kind gets a sample, zero included, and a fault counts under the kind that
  // fleet::FindingKind assigns from its module and text.
  for (const std::string& kind : fleet::FindingKinds()) {
    const auto count = std::count_if(faults.begin(), faults.end(), [&kind](const StressFault& fault) {
      return fleet::FindingKind(fault.module, fault.text) == kind;
    });
    out << "kvstress_findings_total{kind=\"" << kind << "\"} " << count << '\n';
  }
}

// Text cut to the table's width, with "..." where it was cut.
std::string FitTable(const std::string& text) {
  if (Utf8Width(text) <= kTableColumns) return text;
  return CutToColumns(text, kTableColumns - 3) + "...";
}

std::string RoundedScore(double score) { return MetricValue(std::round(score * 100) / 100); }

// The short names of the narrowest status line.
std::string ShortTestName(const std::string& name) {
  // A name not listed here is kept as it is.
  static const std::pair<const char*, const char*> names[] = {
      {"quicksort", "qsort"}, {"whetstone", "whet"}, {"fibonacci", "fib"}, {"peripherals", "disk"},
      {"memory", "mem"},      {"vector", "vec"}};
  for (const auto& [full, brief] : names)
    if (name == full) return brief;
  return name;
}

enum class StatusForm { Full, PassesOnly, Short };

// "8:37" under an hour, "1:02:05" from there.
std::string ShortClockText(double seconds) {
  // Negative times are treated as zero, and fractions of a second are dropped.
  const auto total = static_cast<long long>(seconds < 0 ? 0 : seconds);
  // From an hour on, the full hours:minutes:seconds form is used.
  if (total >= 3600) return ClockText(seconds);
  char text[16];
  // For example, 517 s gives 8 minutes and 37 seconds, which prints as "8:37".
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

std::string SensorsInForm(const std::optional<sensors::SensorReading>& sample, StatusForm form) {
  if (!sample) return {};
  const sensors::SensorReading& reading = *sample;
  // The wider forms use the full sensor text; the short form keeps only the hottest temperature,
  // or the highest clock when there is no temperature.
  if (form != StatusForm::Short) return SensorStatusText(reading);
  if (reading.hottestCelsius) return std::to_string(std::lround(*reading.hottestCelsius)) + "\u00b0C";
  if (reading.maxClockMhz) return std::to_string(std::lround(*reading.maxClockMhz)) + "MHz";
  return {};
}

std::string StatusInForm(const std::vector<TestTally>& tests, const StatusFacts& facts, StatusForm form) {
  const bool brief = form == StatusForm::Short;
  // The short form uses one space between parts and the others use two.
  const char* const gap = brief ? " " : "  ";
  std::ostringstream text;
  text << ClockText(facts.elapsedSeconds);
  if (facts.secondsLeft) {
    text << (brief ? " " : " / ") << (brief ? ShortClockText(*facts.secondsLeft) : ClockText(*facts.secondsLeft))
         << " left";
  }
  // Step facts are present only when steps is above zero; PerCoreProgress leaves steps at 0 until
  // its first step starts.
  if (facts.steps > 0)
    text << gap << (brief ? "" : "step ") << facts.step << '/' << facts.steps << ' '
         << (brief ? ShortTestName(facts.stepWhat) : facts.stepWhat);
  const std::string sensors = SensorsInForm(facts.sensors, form);
  if (!sensors.empty()) text << gap << sensors;
  for (const TestTally& test : tests) {
    text << gap << (brief ? ShortTestName(test.name) : test.name) << ' ' << test.scores.size();
    // Only the full form adds the latest score, as "quicksort 12×3.5"; PassesOnly shows the pass
    // count alone.
    if (form == StatusForm::Full && !test.scores.empty()) text << "\u00d7" << RoundedScore(test.scores.back());
  }
  return text.str();
}

// "20 s", "12 min 5 s", "2 h 3 min": a run's length as a person says it.
std::string LengthText(double seconds) {
  // Rounded to whole seconds, so 59.6 s counts as 60 s and reads "1 min".
  const auto total = static_cast<long long>(seconds < 0 ? 0 : std::llround(seconds));
  const long long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
  // Once the length reaches an hour the seconds are dropped: 3725 s reads "1 h 2 min".
  if (hours > 0) return std::to_string(hours) + " h " + std::to_string(minutes) + " min";
  // 725 s reads "12 min 5 s"; an exact 720 s reads "12 min", with no "0 s".
  if (minutes > 0) return std::to_string(minutes) + " min" + (rest ? " " + std::to_string(rest) + " s" : "");
  return std::to_string(rest) + " s";
}

// The first fault, with its cause; then the workers that did not stop.
std::string FirstFaultText(const StressReport& report) {
  std::string text;
  if (!report.Faults().empty()) {
    const StressFault& fault = report.Faults().front();
    // Only the first fault is named, with its cause in parentheses and its triage text after a
    // semicolon when they are present.
    text = fault.module + ": " + fault.text + (fault.cause.empty() ? "" : " (" + fault.cause + ")") +
           (fault.triage ? "; " + fault.triage->at("text").get<std::string>() : "");
  }
  if (!report.notStopped.empty())
    text += (text.empty() ? "" : "; ") +
            runtext::NotStoppedText(report.notStopped,
                                    std::chrono::milliseconds(std::llround(report.drainLimitSeconds * 1000)));
  // "?" when there is neither a fault nor a worker that failed to stop.
  return text.empty() ? "?" : text;
}

constexpr double kMiB = 1024.0 * 1024;

// "512 MiB", or "45.1 GiB" from a gibibyte on.
std::string Bytes(double bytes) {
  char text[32];
  // At 1024 MiB and above the size is given in GiB with one decimal; below that, in whole MiB.
  if (bytes >= 1024 * kMiB) std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024 * kMiB));
  else std::snprintf(text, sizeof text, "%.0f MiB", bytes / kMiB);
  return text;
}

// A score in the table: two decimals, so that the column's points line up.
std::string TableScore(double score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

std::string TestRow(const std::string& name, const std::string& passes, const std::string& low,
                    const std::string& median, const std::string& high) {
  char row[128];
  // Columns padded to fixed widths so the rows line up under the header from ResultTableLines; the
  // name is left-aligned and the others are right-aligned.
  std::snprintf(row, sizeof row, "%-12s %8s %14s %14s %14s", name.c_str(), passes.c_str(), low.c_str(),
                median.c_str(), high.c_str());
  return row;
}

std::string MemoryLine(const nlohmann::json& memory) {
  const auto count = [&memory](const char* key) { return memory.value(key, std::uint64_t{0}); };
  const std::uint64_t errors = count("error_count");
  // The working set in MiB, as the line before the run gives it.
  return "memory: " + std::to_string(count("bytes") >> 20) + " MiB working set, " +
         Bytes(double(count("bytes_moved"))) + " written and checked, " + std::to_string(errors) +
         (errors == 1 ? " error" : " errors");
}

std::string VectorLine(const nlohmann::json& vector) {
  const std::string isa = vector.value("isa", std::string("?"));
  const int lanes = vector.value("lanes", 0);
  // The lane count is left out when it is missing or zero.
  return "vector: " + isa + (lanes > 0 ? ", " + std::to_string(lanes) + (lanes == 1 ? " lane" : " lanes") : "");
}

// "gpu: llvmpipe (LLVM 15.0.6, 256 bits)", then "gpu-memory: 256 MiB at 5.2 GiB/s, 0 errors" and
// "gpu-compute: 12.5 GFLOP/s, 0 wrong lanes" for the tests that ran; or "gpu: not tested (no
// Vulkan loader: ...)".
std::vector<std::string> GpuLines(const nlohmann::json& gpu) {
  // A device that was not tested gets one line with the reason and no test lines.
  if (!gpu.value("available", false)) return {"gpu: not tested (" + gpu.value("reason", std::string("?")) + ")"};
  std::vector<std::string> lines = {"gpu: " + gpu["device"].value("name", std::string("?"))};
  if (gpu.contains("memory")) {
    const nlohmann::json& memory = gpu["memory"];
    const std::uint64_t errors = memory.value("error_count", std::uint64_t{0});
    lines.push_back("gpu-memory: " + std::to_string(memory.value("bytes", std::uint64_t{0}) >> 20) + " MiB at " +
                    Bytes(memory.value("bytes_per_second", 0.0)) + "/s, " + std::to_string(errors) +
                    (errors == 1 ? " error" : " errors"));
  }
  if (gpu.contains("compute")) {
    const nlohmann::json& compute = gpu["compute"];
    const std::uint64_t wrong = compute.value("wrong_lanes", std::uint64_t{0});
    lines.push_back("gpu-compute: " + MetricValue(compute.value("gflops", 0.0)) + " GFLOP/s, " +
                    std::to_string(wrong) + (wrong == 1 ? " wrong lane" : " wrong lanes"));
  }
  return lines;
}

std::string SensorsLine(const sensors::SensorSummary& summary) {
  if (!summary.available)
    return "sensors: none" + (summary.reason.Empty() ? "" : " (" + summary.reason.English() + ")");
  std::string line = "sensors:";
  // The first part follows the colon after a space, and each later part follows a comma, as in
  // "sensors: CPU 40-85 °C, 800-4200 MHz".
  const auto add = [&line](const std::string& part) { line += (line.back() == ':' ? " " : ", ") + part; };
  if (summary.temperature)
    add("CPU " + std::to_string(std::lround(summary.temperature->min)) + "-" +
        std::to_string(std::lround(summary.temperature->max)) + " \u00b0C");
  if (summary.clockMhz)
    add(std::to_string(std::lround(summary.clockMhz->min)) + "-" + std::to_string(std::lround(summary.clockMhz->max)) +
        " MHz");
  if (summary.throttleEvents)
    add(std::to_string(*summary.throttleEvents) + (*summary.throttleEvents == 1 ? " throttle event" : " throttle events"));
  return line;
}

// "drive d not written, not tested: No space left on device (/mnt/d/)" for each drive the
// peripherals test could not write.
std::vector<std::string> UnwrittenDriveLines(const json& drives) {
  std::vector<std::string> lines;
  for (const json& drive : drives)
    lines.push_back("drive " + drive.value("drive", "?") + " not written, not tested: " + drive.value("reason", "?") +
                    " (" + drive.value("root", "") + ")");
  return lines;
}

// "; not tested: drives d, e (not written)", or nothing when the test wrote every drive it tried.
std::string NotTestedText(const StressReport& report) {
  // Nothing is added both when the field is unset and when its list is empty.
  if (!report.drivesNotWritten || report.drivesNotWritten->empty()) return {};
  std::string letters;
  // The letters are joined with ", " and "drive" becomes "drives" for more than one.
  for (const json& drive : *report.drivesNotWritten) letters += (letters.empty() ? "" : ", ") + drive.value("drive", "?");
  return "; not tested: " + std::string(report.drivesNotWritten->size() == 1 ? "drive " : "drives ") + letters +
         " (not written)";
}

}  // namespace

const char* ResultName(StressResult result) {
  switch (result) {
    case StressResult::Stable: return "stable";
    case StressResult::Fault: return "fault";
    case StressResult::TimingError: return "timing-error";
    case StressResult::EnvironmentError: return "environment-error";
    case StressResult::Interrupted: return "interrupted";
    // Running and any other value fall through to "running".
    default: return "running";
  }
}

// True for the results that end a run on their own, as opposed to stable, interrupted or still
// running.
bool EndedByReport(StressResult result) {
  return result == StressResult::Fault || result == StressResult::TimingError ||
         result == StressResult::EnvironmentError;
}

StressReport::StressReport(const std::vector<std::string>& tests) {
  // Each test starts with no scores, so it appears in every output with zero passes before its
  // first pass.
  for (const std::string& name : tests) tests_.push_back({name, {}});
}

void StressReport::AddScore(const std::string& test, double score) {
  // A score for a name the report was not built with is ignored.
  const auto tally = std::find_if(tests_.begin(), tests_.end(), [&test](const TestTally& t) { return t.name == test; });
  if (tally != tests_.end()) tally->scores.push_back(score);
}

void StressReport::AddFault(StressFault fault) { faults_.push_back(std::move(fault)); }

nlohmann::ordered_json SummaryJson(const StressReport& report, const std::string& version) {
  using ordered = nlohmann::ordered_json;
  ordered tests = ordered::array();
  for (const TestTally& test : report.Tests())
    tests.push_back({{"name", test.name}, {"passes", test.scores.size()}, {"score", ScoreStatistics(test.scores)}});
  ordered faults = ordered::array();
  for (const StressFault& fault : report.Faults()) {
    faults.push_back({{"module", fault.module}, {"text", fault.text}, {"time", fault.time}, {"kind", fault.kind},
                      {"cause", fault.cause.empty() ? ordered() : ordered(fault.cause)}});
    // The triage json is converted to ordered_json by dumping it and parsing the text again.
    if (fault.triage) faults.back()["triage"] = ordered::parse(fault.triage->dump());
  }
  // Keys of an ordered_json stay in insertion order, which fixes the summary's field order; the
  // parts below are converted in the same way.
  ordered summary = {{"version", version},
                  {"machine", ordered::parse(report.machine.dump())},
                  {"options", ordered::parse(report.options.dump())},
                  {"start", report.start},
                  {"end", report.end},
                  {"tests", tests},
                  {"faults", faults},
                  {"not_stopped", report.notStopped},
                  {"sensors", ordered::parse(sensors::ToJson(report.sensors).dump())}};
  const std::pair<const char*, const std::optional<nlohmann::json>*> parts[] = {
      {"memory", &report.memory}, {"vector", &report.vector}, {"gpu", &report.gpu}, {"per_core", &report.perCore},
      {"sweep", &report.sweep},
      {"hardware_errors", &report.hardwareErrors}, {"drives_not_written", &report.drivesNotWritten}};
  // An optional part appears in the summary only when it is set, after the fixed fields and in the
  // order listed.
  for (const auto& [key, part] : parts)
    if (*part) summary[key] = ordered::parse((*part)->dump());
  summary["result"] = ResultName(report.result);
  summary["certificate_possible"] = report.certificatePossible;
  if (report.previousRunInterrupted)
    summary["previous_run_interrupted"] = ordered::parse(report.previousRunInterrupted->dump());
  if (report.series) summary["series"] = *report.series;
  return summary;
}

std::string MetricsText(const StressReport& report, double elapsedSeconds) {
  std::ostringstream out;
  Metric(out, "kvstress_elapsed_seconds", "gauge", "Seconds since the run started.");
  // Whole seconds, rounded down.
  out << "kvstress_elapsed_seconds " << MetricValue(std::floor(elapsedSeconds)) << '\n';
  Metric(out, "kvstress_passes_total", "counter", "Passes completed, per test.");
  for (const TestTally& test : report.Tests())
    out << "kvstress_passes_total{test=\"" << test.name << "\"} " << test.scores.size() << '\n';
  // A test with no pass yet reports 0.
  Metric(out, "kvstress_score", "gauge", "Score of the latest pass, per test (0 before the first).");
  for (const TestTally& test : report.Tests())
    out << "kvstress_score{test=\"" << test.name << "\"} "
        << MetricValue(test.scores.empty() ? 0.0 : test.scores.back()) << '\n';
  Metric(out, "kvstress_faults_total", "counter", "Faults reported in this run.");
  out << "kvstress_faults_total " << report.Faults().size() << '\n';
  FindingMetrics(out, report.Faults());
  SensorMetrics(out, report.sensors);
  Metric(out, "kvstress_result", "gauge", "1 for the run's current result, 0 for the others.");
  for (const StressResult result : kResults)
    out << "kvstress_result{result=\"" << ResultName(result) << "\"} " << (result == report.result) << '\n';
  return out.str();
}

std::string ClockText(double seconds) {
  // Negative times clamp to zero and fractions are dropped: 3725.9 s prints as "1:02:05".
  const auto total = static_cast<long long>(seconds < 0 ? 0 : seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

std::string StatusText(const std::vector<TestTally>& tests, const StatusFacts& facts, int columns) {
  const StatusForm forms[] = {StatusForm::Full, StatusForm::PassesOnly, StatusForm::Short};
  std::string line;
  for (const StatusForm form : forms) {
    line = StatusInForm(tests, facts, form);
    // The full form is tried first, then PassesOnly, then Short; a width of zero or less means no
    // limit, so the full form is always used.
    if (columns <= 0 || Utf8Width(line) <= std::size_t(columns)) return line;
  }
  // When even the short form is too wide, it is cut to the columns.
  return CutToColumns(line, std::size_t(columns));
}

std::string VerdictLine(const StressReport& report, double elapsedSeconds, const std::string& failed) {
  const std::string length = LengthText(elapsedSeconds);
  std::string verdict;
  switch (report.result) {
    case StressResult::Fault:
    case StressResult::TimingError:
      // A failed text from the caller takes the place of the first fault; PerCoreStress passes its
      // suspect line here.
      verdict = "FAILED: " + (failed.empty() ? FirstFaultText(report) : failed) + " (after " + length + ")";
      break;
    case StressResult::Interrupted: verdict = "INTERRUPTED after " + length + ", no fault"; break;
    case StressResult::EnvironmentError:
      verdict = "STOPPED: environment error: " +
                (report.Faults().empty() ? std::string("?") : report.Faults().front().text) + " (after " + length + ")";
      break;
    default: verdict = "PASSED: no fault in " + length;
  }
  // The untested drives are added after every verdict, including PASSED.
  return verdict + NotTestedText(report);
}

std::vector<std::string> ResultTableLines(const StressReport& report) {
  std::vector<std::string> lines;
  // The header is added only when there is at least one test row under it.
  if (!report.Tests().empty()) lines.push_back(TestRow("test", "passes", "min score", "median", "max score"));
  for (const TestTally& test : report.Tests()) {
    const std::string passes = std::to_string(test.scores.size());
    if (const std::optional<ScoreRange> range = RangeOf(test.scores))
      lines.push_back(TestRow(test.name, passes, TableScore(range->min), TableScore(range->median),
                              TableScore(range->max)));
    else
      lines.push_back(TestRow(test.name, passes, "-", "-", "-"));
  }
  if (report.memory) lines.push_back(MemoryLine(*report.memory));
  if (report.vector) lines.push_back(VectorLine(*report.vector));
  if (report.gpu)
    for (std::string& line : GpuLines(*report.gpu)) lines.push_back(std::move(line));
  if (report.drivesNotWritten)
    for (std::string& line : UnwrittenDriveLines(*report.drivesNotWritten)) lines.push_back(std::move(line));
  lines.push_back(SensorsLine(report.sensors));
  // Every line, the sensors line and any gpu and drive lines included, is cut to 80 columns.
  for (std::string& line : lines) line = FitTable(line);
  return lines;
}

std::string SensorStatusText(const sensors::SensorReading& reading) {
  // Without a temperature or a clock the reading shows as "no sensors".
  return sensors::HasTemperatureOrClock(reading) ? sensors::StatusText(reading, {}) : "no sensors";
}

bool StatusPacer::Due(long long nowMilliseconds) {
  // The first call is always due. After that, a call is due only once at least the interval has
  // passed since the last due one: with an interval of 1000 and the last at 5000, 5600 is not due
  // and 6000 is.
  if (last_ && nowMilliseconds - *last_ < interval_) return false;
  last_ = nowMilliseconds;
  return true;
}
