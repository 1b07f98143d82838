#pragma once
// The sensors over a whole run: temperature range and mean, clock range, throttle events, or
// why there are none; its JSON form, and the one-line text of a sample for a status line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/sensors/Layout.h"
#include "core/sensors/SensorSource.h"

namespace sensors {

struct SensorSummary {
  struct Temperature {
    double min = 0, max = 0, mean = 0;  // °C, of the hottest CPU sensor per sample
  };
  struct Clock {
    double min = 0, max = 0;  // MHz, over all CPUs and samples
  };
  bool available = false;  // at least one sample held at least one quantity
  Sentence reason;         // why not, when !available
  std::optional<Temperature> temperature;
  std::optional<Clock> clockMhz;
  std::optional<std::uint64_t> throttleEvents;  // counted during the run, not since boot
  // Why a quantity is missing while others are there; empty for those present.
  Sentence temperatureGap, clockGap, throttleGap;
};

// Folds samples into a SensorSummary.
class SensorStatistics {
 public:
  // layout gives the reasons for quantities the machine does not offer.
  explicit SensorStatistics(const SensorLayout& layout);
  void Add(const SensorReading& reading);
  SensorSummary Summary() const;

 private:
  Sentence temperatureGap_, clockGap_, throttleGap_;
  unsigned temperatureSamples_ = 0;
  double temperatureSum_ = 0;
  SensorSummary::Temperature temperature_;
  std::optional<SensorSummary::Clock> clock_;
  std::optional<std::uint64_t> firstThrottleCount_, lastThrottleCount_;
};

// The summary as the JSON object of a run's summary:
//   {"available": true, "temperature": {"min", "max", "mean"} or null,
//    "clock_mhz": {"min", "max"} or null, "throttle_events": n or null,
//    "unavailable": {"<quantity>": "<reason>", ...}  (only when some quantity is missing)}
// or {"available": false, "reason": "..."}. Temperatures are rounded to 0.1 °C, clocks to 1 MHz.
nlohmann::json ToJson(const SensorSummary& summary);

// One sample as the journal records it: {"temperature": °C or null, "clock_mhz": {"min", "max",
// "mean"} or null, "throttle_count": events since boot or null}, rounded as above; or
// {"available": false, "reason": unavailableReason} when the machine offers no sensor.
nlohmann::json ToJson(const SensorReading& reading, const Sentence& unavailableReason);

// Whether a sample holds what a status line shows: a temperature or a clock range.
bool HasTemperatureOrClock(const SensorReading& reading);

// A sample for a status line: "CPU 71 °C, 800-3400 MHz"; "no sensors (<reason>)" when the sample
// holds neither a temperature nor a clock (reason: unavailableReason, when given).
std::string StatusText(const SensorReading& reading, const Sentence& unavailableReason);

}  // namespace sensors
