// A run's sensor summary, its JSON form and status text, and the sampler that feeds it.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/sensors/FakeSysfs.h"
#include "core/sensors/Sampler.h"
#include "core/sensors/Summary.h"
#include "support/TempDir.h"

using namespace sensors;
using nlohmann::json;

namespace {

SensorReading Sample(std::optional<double> celsius, std::optional<double> lowMhz, std::optional<double> highMhz,
                     std::optional<std::uint64_t> throttle) {
  SensorReading reading;
  reading.hottestCelsius = celsius;
  reading.minClockMhz = lowMhz;
  reading.maxClockMhz = highMhz;
  reading.throttleCount = throttle;
  return reading;
}

// Polls condition for up to a minute: the sampler's thread runs when the loaded machine lets it.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Ranges and means over the samples; throttle events count from the first sample, not from boot;
// a sample missing a quantity does not disturb it.
TEST(SensorSummary, FoldsSamplesIntoTheRunsFigures) {
  SensorStatistics statistics(SensorLayout{});
  statistics.Add(Sample(41.0, 3400, 3400, 100));
  statistics.Add(Sample(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  statistics.Add(Sample(78.25, 800, 4600, 103));
  statistics.Add(Sample(60.0, 2000.4, 3000, 104));
  const SensorSummary summary = statistics.Summary();

  EXPECT_EQ(ToJson(summary), json::parse(R"({
    "available": true,
    "temperature": {"min": 41.0, "max": 78.3, "mean": 59.8},
    "clock_mhz": {"min": 800, "max": 4600},
    "throttle_events": 4
  })"));
}

// A quantity the machine lacks is null, with its reason; nothing at all gives the reasons alone.
TEST(SensorSummary, SaysWhatIsMissingAndWhy) {
  SensorLayout layout;
  layout.throttleGap = Sentence::Words("no thermal_throttle counters under /sys/devices/system/cpu/");
  SensorStatistics partial(layout);
  partial.Add(Sample(50.0, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(ToJson(partial.Summary()), json::parse(R"({
    "available": true,
    "temperature": {"min": 50.0, "max": 50.0, "mean": 50.0},
    "clock_mhz": null,
    "throttle_events": null,
    "unavailable": {"clock_mhz": "no sample could be read",
                    "throttle_events": "no thermal_throttle counters under /sys/devices/system/cpu/"}
  })"));

  TempDir root;
  WriteSysfs(root.path(), VirtualMachine);
  const SensorSource machine(root.path().string());
  SensorStatistics none(machine.Layout());
  const json object = ToJson(none.Summary());
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(object["available"], false);
  EXPECT_EQ(object["reason"], machine.UnavailableReason().English());
}

TEST(SensorSummary, StatusText) {
  const struct {
    SensorReading reading;
    const char* text;
  } cases[] = {
      {Sample(71.4, 799.6, 3400, 0), "CPU 71 °C, 800-3400 MHz"},
      {Sample(std::nullopt, 3400, 3400, std::nullopt), "3400 MHz"},
      {Sample(52.0, std::nullopt, std::nullopt, std::nullopt), "CPU 52 °C"},
      {Sample(std::nullopt, std::nullopt, std::nullopt, 7), "no sensors (no hwmon)"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusText(c.reading, Sentence::Words("no hwmon")), c.text);
  EXPECT_EQ(StatusText(SensorReading{}, Sentence()), "no sensors (no sample could be read)");
}

// The sampler keeps sampling, so the latest sample follows the sensors and the summary spans
// every sample.
TEST(SensorSampler, FollowsTheSensors) {
  TempDir root;
  WriteSysfs(root.path(), IntelDesktop);
  SensorSampler sampler(root.path().string(), std::chrono::milliseconds(1));
  EXPECT_GE(sampler.Samples(), 1u);
  EXPECT_EQ(sampler.StatusText(), "CPU 71 °C, 800-3400 MHz");
  // The counter first: the sampler may read between the two writes.
  WriteSysfs(root.path(), {{"devices/system/cpu/cpu1/thermal_throttle/core_throttle_count", "12\n"},
                           {"class/hwmon/hwmon1/temp3_input", "93000\n"}});
  ASSERT_TRUE(Eventually([&] { return sampler.Latest().hottestCelsius == 93.0; }));
  const SensorSummary summary = sampler.Summary();
  EXPECT_EQ(summary.temperature->min, 71.0);
  EXPECT_EQ(summary.temperature->max, 93.0);
  EXPECT_EQ(summary.throttleEvents, 5u);
}

// Without sensors no thread runs: the one sample taken at the start is all there is.
TEST(SensorSampler, WithoutSensorsSaysSo) {
  TempDir root;
  WriteSysfs(root.path(), VirtualMachine);
  SensorSampler sampler(root.path().string(), std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sampler.Samples(), 1u);
  EXPECT_FALSE(sampler.UnavailableReason().Empty());
  EXPECT_EQ(sampler.StatusText(), "no sensors (" + sampler.UnavailableReason().English() + ")");
  EXPECT_FALSE(sampler.Summary().available);
}

}  // namespace
