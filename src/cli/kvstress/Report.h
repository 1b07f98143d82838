#pragma once
// What a kvstress run found: the scores of every pass, the faults and the result, and the ways
// it leaves the program: the JSON summary, the Prometheus metrics file, the status line, and the
// verdict with its table at the end.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sensors/Summary.h"

enum class StressResult { Running, Stable, Fault, TimingError, EnvironmentError, Interrupted };
// "stable", "fault", "timing-error", "environment-error", "interrupted" ("running" while it lasts).
const char* ResultName(StressResult result);
// Whether a report ended the run: a fault, a timing error or an error of the environment.
bool EndedByReport(StressResult result);

struct StressFault {
  std::string module;  // "TQuickSort", or "Timer" for a timing error
  std::string text;
  std::string time;    // ISO 8601, UTC
  std::string kind = "fault";  // RunFaultKindName: "fault", "hung", "wrong-result", ...
  std::string cause = {};      // what a hardware fault did and where, when known
  // A wrong result's confirmation by replays (sweep::ToJson of it), when there was one.
  std::optional<nlohmann::json> triage = {};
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
  // Worker classes that did not stop within the drain limit, and that limit.
  std::vector<std::string> notStopped;
  double drainLimitSeconds = 10;
  std::optional<nlohmann::json> previousRunInterrupted;
  // What the memory and vector tests, a per-core run and a sweep add to the summary, when they ran.
  std::optional<nlohmann::json> memory, vector, perCore, sweep;
  // What the graphics card's tests add (GpuJson), when they were asked for.
  std::optional<nlohmann::json> gpu;
  // When the peripherals test ran: the drives it tried and never wrote, each {"drive", "root",
  // "reason"}, in letter order; the table and the verdict name them.
  std::optional<nlohmann::json> drivesNotWritten;
  sensors::SensorSummary sensors;  // over the run so far
  // The memory error counters as read at the end (sensors::ToJson of them), when a run read them.
  std::optional<nlohmann::json> hardwareErrors;
  // The chart's lines of a run that drives a controller (SeriesJson of its record), in the
  // record's order, the summary's last key.
  std::optional<nlohmann::ordered_json> series;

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

// What the status line tells besides the tests.
struct StatusFacts {
  double elapsedSeconds = 0;
  std::optional<double> secondsLeft;  // when the run has a known end
  // A run that goes one step at a time (troubleshooting, per-core): the step that runs, of how
  // many, and what it runs ("whetstone", "CPU 1 (core 1), prime").
  int step = 0, steps = 0;
  std::string stepWhat;
  // The latest sample ("no sensors" when it holds nothing); none where the run reads no sensors
  // of its own (a per-core run's steps read theirs).
  std::optional<sensors::SensorReading> sensors;
};

// The status line, in the most detailed form that fits columns (any when columns <= 0):
//   "0:01:23 / 0:08:37 left  CPU 71 °C, 800-3400 MHz  quicksort 12×234.54  prime 3×10.5"
//   "0:01:23 / 0:08:37 left  CPU 71 °C, 800-3400 MHz  quicksort 12  prime 3"   (passes only)
//   "0:01:23 8:37 left 71°C qsort 12 prime 3"                                  (short)
// and the short one cut to columns as the last resort. A step-by-step run puts
// "step 2/6 whetstone" after the times ("2/6 whetstone" in the short form).
std::string StatusText(const std::vector<TestTally>& tests, const StatusFacts& facts, int columns);
// The sensors on the status line: the hottest CPU temperature and the clock range, or
// "no sensors" (the reason is told once at the start and in the summary).
std::string SensorStatusText(const sensors::SensorReading& reading);
// "1:02:05": hours, minutes, seconds.
std::string ClockText(double seconds);

// How the run ended, in one line for the user:
//   "PASSED: no fault in 20 s"
//   "FAILED: TQuickSort: Access violation ... (after 7 s)"   (failed, when given, for the first fault)
//   "FAILED: TPrime: Wrong result: ...; CPU 3: wrong 3 of 3, CPU 0: wrong 0 of 3 → this core
//    computes wrong (after 7 s)"                           (a wrong result and its confirmation)
//   "FAILED: TPrime: Exception; not stopped after 10 s: TCache (after 7 s)"   (workers that did not stop)
//   "INTERRUPTED after 7 s, no fault"
//   "STOPPED: environment error: File exists: ... (after 7 s)"
// each followed by "; not tested: drive d (not written)" for the drives the peripherals test
// could not write.
std::string VerdictLine(const StressReport& report, double elapsedSeconds, const std::string& failed = {});

// The short table after the verdict, each line within 80 columns: per test the passes and the
// lowest, median and highest score; then, where they ran, the memory test's working set, bytes
// written and checked and errors, the vector unit, the graphics card's tests (or why they were
// left out), each drive the peripherals test could not
// write and why, and the sensors' range over the run.
std::vector<std::string> ResultTableLines(const StressReport& report);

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
