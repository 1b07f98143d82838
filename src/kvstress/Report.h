#pragma once
// What a kvstress run found: the scores of every pass, the faults and the result, and the three
// ways it leaves the program: the JSON summary, the Prometheus metrics file and the status line.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sensors/Summary.h"

enum class StressResult { Running, Stable, Fault, TimingError, EnvironmentError, Interrupted };
// "stable", "fault", "timing-error", "environment-error", "interrupted" ("running" while it lasts).
const char* ResultName(StressResult result);
// Whether a report ended the run: a fault, a timing error or an error of the environment.
bool EndedByReport(StressResult result);

struct StressFault {
  std::string module;  // "TQuickSort", or "Timer" for a timing error
  std::string text;
  std::string time;    // ISO 8601, UTC
};

// The scores of one test (every chain of it) in the order they came.
struct TestTally {
  std::string name;
  std::vector<double> scores;
};

class StressReport {
 public:
  // tests: the names of the tests that run, in the order the report lists them.
  explicit StressReport(const std::vector<std::string>& tests);

  void AddScore(const std::string& test, double score);
  void AddFault(StressFault fault);

  nlohmann::json machine;
  nlohmann::json options;
  std::string start, end;
  StressResult result = StressResult::Running;
  bool certificatePossible = false;
  std::optional<nlohmann::json> previousRunInterrupted;
  // What the memory and vector tests and a per-core run add to the summary, when they ran.
  std::optional<nlohmann::json> memory, vector, perCore;
  sensors::SensorSummary sensors;  // over the run so far

  const std::vector<TestTally>& Tests() const { return tests_; }
  const std::vector<StressFault>& Faults() const { return faults_; }

 private:
  std::vector<TestTally> tests_;
  std::vector<StressFault> faults_;
};

// The summary object, its keys in the README's order; see the README for its schema.
nlohmann::ordered_json SummaryJson(const StressReport& report, const std::string& version);

// The metrics in the Prometheus text exposition format (version 0.0.4).
std::string MetricsText(const StressReport& report, double elapsedSeconds);

// "0:01:23 / 0:08:37 left  CPU 71 °C, 800-3400 MHz  quicksort 12×234.54  prime 3×10.50":
// elapsed, remaining when the run has a duration, the sensors (see SensorStatusText), then
// passes and latest score per test; cut to columns when columns > 0.
std::string StatusText(const StressReport& report, double elapsedSeconds,
                       std::optional<double> durationSeconds, const std::string& sensors, int columns);
// The sensors on the status line: the hottest CPU temperature and the clock range, or
// "no sensors" (the reason is told once at the start and in the summary).
std::string SensorStatusText(const sensors::SensorReading& reading);
// "1:02:05": hours, minutes, seconds.
std::string ClockText(double seconds);

// When the status goes out: on a terminal redrawn at most 4 times a second, otherwise a plain
// line every 10 s.
class StatusPacer {
 public:
  explicit StatusPacer(bool terminal) : interval_(terminal ? 250 : 10000) {}
  // True when a status is due at nowMilliseconds (a monotonic clock); the first one is due at once.
  bool Due(long long nowMilliseconds);

 private:
  long long interval_;
  std::optional<long long> last_;
};
