#pragma once
// Reads the sensors of a SensorLayout: the hottest CPU temperature, the range and mean of the
// CPUs' current clocks, and the throttle counters' total.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Files.h"
#include "core/sensors/Layout.h"

namespace sensors {

// One sample; a quantity that could not be read is empty, never zero.
struct SensorReading {
  std::optional<double> hottestCelsius;
  std::optional<double> minClockMhz;
  std::optional<double> maxClockMhz;
  std::optional<double> meanClockMhz;
  std::optional<std::uint64_t> throttleCount;  // events since boot, all counters together
};

class SensorSource {
 public:
  // Finds the sensors under root (the sysfs mount) and keeps their files open.
  explicit SensorSource(const std::string& root = "/sys");

  // Reads every sensor once. Inputs that fail now are left out of this sample; a throttle
  // counter that fails keeps its last value, so the total never runs backwards.
  SensorReading Read();

  const SensorLayout& Layout() const { return layout_; }
  // Whether anything at all can be read.
  bool Available() const;
  // Why nothing can be read ("no CPU temperature sensor (...); no cpufreq clock under ...");
  // empty when something can.
  Sentence UnavailableReason() const;

 private:
  struct Counter {
    platform::AttributeFile file;
    std::uint64_t last = 0;
  };
  SensorLayout layout_;
  std::vector<platform::AttributeFile> temperatures_;
  std::vector<platform::AttributeFile> clocks_;
  std::vector<Counter> counters_;
};

}  // namespace sensors
