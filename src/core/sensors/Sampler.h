#pragma once
// Samples the sensors on a thread of its own, once a second by default, for the whole run: the
// latest sample for a status line or a chart, and the run's summary. A slow sensor (some hwmon
// chips sit behind a bus that takes milliseconds) then never delays the heartbeat.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/sensors/SensorSource.h"
#include "core/sensors/Summary.h"

namespace sensors {

class SensorSampler {
 public:
  // Takes the first sample at once, then one every interval. Without any readable sensor no
  // thread is started.
  explicit SensorSampler(const std::string& root = "/sys",
                         std::chrono::milliseconds interval = std::chrono::seconds(1));
  // Stops sampling (the thread's stop request ends its wait at once).
  ~SensorSampler();
  SensorSampler(const SensorSampler&) = delete;
  SensorSampler& operator=(const SensorSampler&) = delete;

  SensorReading Latest() const;
  SensorSummary Summary() const;
  unsigned Samples() const;
  // Why nothing can be read; empty when something can.
  const Sentence& UnavailableReason() const { return unavailableReason_; }
  // "CPU 71 °C, 800-3400 MHz" or "no sensors (...)", from the latest sample.
  std::string StatusText() const;

 private:
  void TakeSample();
  void Run(std::stop_token stop);

  SensorSource source_;
  const Sentence unavailableReason_;
  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;  // never notified: only a stop request ends a wait early
  SensorStatistics statistics_;
  SensorReading latest_;
  unsigned samples_ = 0;
  std::jthread thread_;  // last: stops and joins before the members it uses go
};

}  // namespace sensors
