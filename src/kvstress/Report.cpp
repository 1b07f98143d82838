/*
 * Turns a StressReport into three outputs: SummaryJson builds an ordered JSON summary, MetricsText
 * writes Prometheus text lines, and StatusText writes a single status line. The report keeps one
 * score tally per test in the order its constructor got the names, and keeps faults in the order
 * they were added. SensorMetrics and ScoreStatistics are the shared pieces the outputs use.
 * StatusPacer decides, from a monotonic millisecond clock, when the next status line is due.
 */
#include "kvstress/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using nlohmann::json;

// Lists every StressResult, so that kvstress_result writes one sample per result and exactly one
// of those samples is 1.
constexpr StressResult kResults[] = {StressResult::Running,     StressResult::Stable,
                                     StressResult::Fault,       StressResult::TimingError,
                                     StressResult::EnvironmentError, StressResult::Interrupted};

// Scores are taken by value, so the sort works on a copy, and last is read before the sort. For
// example, {3, 1, 2} gives last 2, sorted 1 2 3 and median 2, while {4, 1} gives median (1 + 4) /
// 2 = 2.5. With no scores, all four keys are null rather than 0.
nlohmann::ordered_json ScoreStatistics(std::vector<double> scores) {
  if (scores.empty()) return {{"min", nullptr}, {"median", nullptr}, {"max", nullptr}, {"last", nullptr}};
  const double last = scores.back();
  std::sort(scores.begin(), scores.end());
  const std::size_t middle = scores.size() / 2;
  const double median = scores.size() % 2 ? scores[middle] : (scores[middle - 1] + scores[middle]) / 2;
  return {{"min", scores.front()}, {"median", median}, {"max", scores.back()}, {"last", last}};
}

// A number as Prometheus reads it: plain decimal, no exponent for the values scores take.
std::string MetricValue(double value) {
  char text[64];
  // %.6g keeps at most six significant digits: 234.5449 becomes "234.545" and 12.0 becomes "12".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

void Metric(std::ostringstream& out, const char* name, const char* type, const char* help) {
  // Each metric's HELP and TYPE lines are written before its samples.
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

// The sensors over the run so far; a quantity the machine does not offer has no sample, so
// that it never reads as 0.
void SensorMetrics(std::ostringstream& out, const sensors::SensorSummary& summary) {
  Metric(out, "kvstress_sensors_available", "gauge", "1 when a temperature, clock or throttle counter can be read.");
  out << "kvstress_sensors_available " << summary.available << '\n';
  if (summary.temperature) {
    Metric(out, "kvstress_temperature_max_celsius", "gauge", "Hottest CPU temperature of the run.");
    // The hottest temperature is rounded to one decimal, so 71.26 becomes 71.3. The clocks below
    // are rounded to whole MHz.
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

}  // namespace

// Running, and any value not listed here, reads as "running".
const char* ResultName(StressResult result) {
  switch (result) {
    case StressResult::Stable: return "stable";
    case StressResult::Fault: return "fault";
    case StressResult::TimingError: return "timing-error";
    case StressResult::EnvironmentError: return "environment-error";
    case StressResult::Interrupted: return "interrupted";
    default: return "running";
  }
}

bool EndedByReport(StressResult result) {
  // Stable and Interrupted are not counted: they end a run without a report of their own.
  return result == StressResult::Fault || result == StressResult::TimingError ||
         result == StressResult::EnvironmentError;
}

StressReport::StressReport(const std::vector<std::string>& tests) {
  // Each name starts with an empty tally.
  for (const std::string& name : tests) tests_.push_back({name, {}});
}

void StressReport::AddScore(const std::string& test, double score) {
  // A score for a name that is not among the tests is dropped. If a name appears twice, only the
  // first tally gets the score.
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
  for (const StressFault& fault : report.Faults())
    faults.push_back({{"module", fault.module}, {"text", fault.text}, {"time", fault.time}});
  // The ordered_json keeps insertion order, so the keys come out in the order they are added here.
  // The machine, options and sensors values are nlohmann::json, and the dump-and-parse round trip
  // turns them into ordered_json.
  ordered summary = {{"version", version},
                  {"machine", ordered::parse(report.machine.dump())},
                  {"options", ordered::parse(report.options.dump())},
                  {"start", report.start},
                  {"end", report.end},
                  {"tests", tests},
                  {"faults", faults},
                  {"sensors", ordered::parse(sensors::ToJson(report.sensors).dump())}};
  const std::pair<const char*, const std::optional<nlohmann::json>*> parts[] = {
      {"memory", &report.memory}, {"vector", &report.vector}, {"per_core", &report.perCore}};
  // Each of memory, vector and per_core appears only when it was set, and always after sensors and
  // before result.
  for (const auto& [key, part] : parts)
    if (*part) summary[key] = ordered::parse((*part)->dump());
  summary["result"] = ResultName(report.result);
  summary["certificate_possible"] = report.certificatePossible;
  if (report.previousRunInterrupted)
    summary["previous_run_interrupted"] = ordered::parse(report.previousRunInterrupted->dump());
  return summary;
}

std::string MetricsText(const StressReport& report, double elapsedSeconds) {
  std::ostringstream out;
  Metric(out, "kvstress_elapsed_seconds", "gauge", "Seconds since the run started.");
  // Elapsed time is floored to whole seconds, so 83.9 becomes 83.
  out << "kvstress_elapsed_seconds " << MetricValue(std::floor(elapsedSeconds)) << '\n';
  Metric(out, "kvstress_passes_total", "counter", "Passes completed, per test.");
  for (const TestTally& test : report.Tests())
    out << "kvstress_passes_total{test=\"" << test.name << "\"} " << test.scores.size() << '\n';
  Metric(out, "kvstress_score", "gauge", "Score of the latest pass, per test (0 before the first).");
  for (const TestTally& test : report.Tests())
    out << "kvstress_score{test=\"" << test.name << "\"} "
        << MetricValue(test.scores.empty() ? 0.0 : test.scores.back()) << '\n';
  Metric(out, "kvstress_faults_total", "counter", "Faults reported in this run.");
  out << "kvstress_faults_total " << report.Faults().size() << '\n';
  SensorMetrics(out, report.sensors);
  Metric(out, "kvstress_result", "gauge", "1 for the run's current result, 0 for the others.");
  for (const StressResult result : kResults)
    out << "kvstress_result{result=\"" << ResultName(result) << "\"} " << (result == report.result) << '\n';
  return out.str();
}

std::string ClockText(double seconds) {
  // Negative values clamp to 0, and fractions are cut off. Hours do not wrap: 59.9 gives "0:00:59"
  // and 90000 gives "25:00:00".
  const auto total = static_cast<long long>(seconds < 0 ? 0 : seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

std::string StatusText(const StressReport& report, double elapsedSeconds,
                       std::optional<double> durationSeconds, const std::string& sensors, int columns) {
  std::ostringstream text;
  text << ClockText(elapsedSeconds);
  // Remaining time is duration minus elapsed. Once the duration has passed it is negative, and
  // ClockText shows "0:00:00".
  if (durationSeconds) text << " / " << ClockText(*durationSeconds - elapsedSeconds) << " left";
  if (!sensors.empty()) text << "  " << sensors;
  for (const TestTally& test : report.Tests()) {
    text << "  " << test.name << ' ' << test.scores.size();
    // The latest score is rounded to two decimals, so 234.544 becomes "×234.54".
    if (!test.scores.empty()) text << "\u00d7" << MetricValue(std::round(test.scores.back() * 100) / 100);
  }
  std::string line = text.str();
  // Cut at a character boundary: the multiplication and degree signs take two bytes.
  if (columns > 0 && line.size() > static_cast<std::size_t>(columns)) {
    // Here columns counts bytes, not characters. The cut starts at byte columns and steps back
    // while that byte is a UTF-8 continuation byte (10xxxxxx), so resize stops just before a
    // character's lead byte. For example, if "×" (C3 97) straddles the limit with the cut on 97,
    // the cut moves back to C3 and the whole sign is dropped.
    std::size_t cut = static_cast<std::size_t>(columns);
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

std::string SensorStatusText(const sensors::SensorReading& reading) {
  // A reading with neither a temperature nor a clock shows "no sensors".
  return sensors::HasTemperatureOrClock(reading) ? sensors::StatusText(reading, {}) : "no sensors";
}

bool StatusPacer::Due(long long nowMilliseconds) {
  // last_ moves only when a status is due. With the terminal's 250 ms interval, a status is due at
  // 1000, not due at 1200, and due again at 1250.
  if (last_ && nowMilliseconds - *last_ < interval_) return false;
  last_ = nowMilliseconds;
  return true;
}
