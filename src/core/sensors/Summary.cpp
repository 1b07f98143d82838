#include "core/sensors/Summary.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace sensors {

namespace {

const Sentence NoSample("SensorText", TRANSLATABLE("SensorText", "没有读到任何样本"));

// To 0.1: dividing the rounded tenths gives the double nearest the decimal, as JSON shows it.
double Tenths(double value) { return std::round(value * 10) / 10; }

std::string Megahertz(double value) { return std::to_string(std::lround(value)); }

}  // namespace

SensorStatistics::SensorStatistics(const SensorLayout& layout)
    : temperatureGap_(layout.temperatureGap),
      clockGap_(layout.clockGap),
      throttleGap_(layout.throttleGap) {}

void SensorStatistics::Add(const SensorReading& reading) {
  if (const auto celsius = reading.hottestCelsius) {
    temperature_.min = temperatureSamples_ == 0 ? *celsius : std::min(temperature_.min, *celsius);
    temperature_.max = temperatureSamples_ == 0 ? *celsius : std::max(temperature_.max, *celsius);
    temperatureSum_ += *celsius;
    ++temperatureSamples_;
  }
  if (reading.minClockMhz && reading.maxClockMhz) {
    if (!clock_) clock_ = SensorSummary::Clock{*reading.minClockMhz, *reading.maxClockMhz};
    clock_->min = std::min(clock_->min, *reading.minClockMhz);
    clock_->max = std::max(clock_->max, *reading.maxClockMhz);
  }
  if (const auto count = reading.throttleCount) {
    if (!firstThrottleCount_) firstThrottleCount_ = count;
    lastThrottleCount_ = count;
  }
}

SensorSummary SensorStatistics::Summary() const {
  SensorSummary summary;
  const auto gap = [](const Sentence& layoutGap) { return layoutGap.Empty() ? NoSample : layoutGap; };
  if (temperatureSamples_ > 0) {
    summary.temperature = temperature_;
    summary.temperature->mean = temperatureSum_ / temperatureSamples_;
  } else {
    summary.temperatureGap = gap(temperatureGap_);
  }
  summary.clockMhz = clock_;
  if (!clock_) summary.clockGap = gap(clockGap_);
  if (firstThrottleCount_)
    summary.throttleEvents = *lastThrottleCount_ - std::min(*firstThrottleCount_, *lastThrottleCount_);
  else
    summary.throttleGap = gap(throttleGap_);

  summary.available = summary.temperature || summary.clockMhz || summary.throttleEvents;
  if (!summary.available) {
    summary.reason = JoinedGaps({summary.temperatureGap, summary.clockGap, summary.throttleGap});
    summary.temperatureGap = summary.clockGap = summary.throttleGap = Sentence();
  }
  return summary;
}

nlohmann::json ToJson(const SensorSummary& summary) {
  if (!summary.available) return {{"available", false}, {"reason", summary.reason.English()}};
  nlohmann::json object = {{"available", true}};
  object["temperature"] = summary.temperature
      ? nlohmann::json{{"min", Tenths(summary.temperature->min)},
                       {"max", Tenths(summary.temperature->max)},
                       {"mean", Tenths(summary.temperature->mean)}}
      : nlohmann::json(nullptr);
  object["clock_mhz"] = summary.clockMhz
      ? nlohmann::json{{"min", std::lround(summary.clockMhz->min)}, {"max", std::lround(summary.clockMhz->max)}}
      : nlohmann::json(nullptr);
  object["throttle_events"] = summary.throttleEvents ? nlohmann::json(*summary.throttleEvents) : nlohmann::json(nullptr);
  nlohmann::json unavailable = nlohmann::json::object();
  for (const auto& [key, gap] : {std::pair{"temperature", &summary.temperatureGap},
                                 std::pair{"clock_mhz", &summary.clockGap},
                                 std::pair{"throttle_events", &summary.throttleGap}})
    if (!gap->Empty()) unavailable[key] = gap->English();
  if (!unavailable.empty()) object["unavailable"] = unavailable;
  return object;
}

nlohmann::json ToJson(const SensorReading& reading, const Sentence& unavailableReason) {
  if (!unavailableReason.Empty()) return {{"available", false}, {"reason", unavailableReason.English()}};
  const auto orNull = [](const auto& value, auto convert) {
    return value ? nlohmann::json(convert(*value)) : nlohmann::json(nullptr);
  };
  const bool clock = reading.minClockMhz && reading.maxClockMhz && reading.meanClockMhz;
  return {{"temperature", orNull(reading.hottestCelsius, Tenths)},
          {"clock_mhz", clock ? nlohmann::json{{"min", std::lround(*reading.minClockMhz)},
                                               {"max", std::lround(*reading.maxClockMhz)},
                                               {"mean", std::lround(*reading.meanClockMhz)}}
                              : nlohmann::json(nullptr)},
          {"throttle_count", orNull(reading.throttleCount, [](std::uint64_t n) { return n; })}};
}

bool HasTemperatureOrClock(const SensorReading& reading) {
  return reading.hottestCelsius || (reading.minClockMhz && reading.maxClockMhz);
}

std::string StatusText(const SensorReading& reading, const Sentence& unavailableReason) {
  if (!HasTemperatureOrClock(reading))
    return "no sensors (" + (unavailableReason.Empty() ? NoSample : unavailableReason).English() + ")";
  std::string text;
  if (reading.hottestCelsius) text = "CPU " + std::to_string(std::lround(*reading.hottestCelsius)) + " °C";
  if (reading.minClockMhz && reading.maxClockMhz) {
    const std::string low = Megahertz(*reading.minClockMhz), high = Megahertz(*reading.maxClockMhz);
    text += (text.empty() ? "" : ", ") + (low == high ? low : low + "-" + high) + " MHz";
  }
  return text;
}

}  // namespace sensors
