#include "core/sensors/SensorSource.h"

#include <algorithm>

namespace sensors {

namespace {

// Opens each path; one that vanished since it was found is left out.
std::vector<platform::AttributeFile> OpenAll(const std::vector<std::string>& paths) {
  std::vector<platform::AttributeFile> files;
  for (const auto& path : paths) {
    try {
      files.emplace_back(path);
    } catch (const platform::FileError&) {
      // Gone since it was found: left out.
    }
  }
  return files;
}

std::vector<std::string> Paths(const std::vector<TemperatureInput>& inputs) {
  std::vector<std::string> paths;
  for (const auto& input : inputs) paths.push_back(input.path);
  return paths;
}

}  // namespace

SensorSource::SensorSource(const std::string& root)
    : layout_(FindSensors(root)),
      temperatures_(OpenAll(Paths(layout_.temperatures))),
      clocks_(OpenAll(layout_.clocks)) {
  for (auto& file : OpenAll(layout_.throttleCounters)) counters_.push_back({std::move(file)});
}

SensorReading SensorSource::Read() {
  SensorReading reading;
  char buffer[32];
  for (const auto& file : temperatures_) {
    double celsius = 0;
    const auto text = file.Read(buffer);
    if (text && ParseTemperature(*text, celsius))
      reading.hottestCelsius = std::max(reading.hottestCelsius.value_or(celsius), celsius);
  }
  double clockSum = 0;
  int clockCount = 0;
  for (const auto& file : clocks_) {
    long long kilohertz = 0;
    const auto text = file.Read(buffer);
    if (!text || !ParseAttribute(*text, kilohertz) || kilohertz <= 0) continue;
    const double megahertz = static_cast<double>(kilohertz) / 1000.0;
    reading.minClockMhz = std::min(reading.minClockMhz.value_or(megahertz), megahertz);
    reading.maxClockMhz = std::max(reading.maxClockMhz.value_or(megahertz), megahertz);
    clockSum += megahertz;
    ++clockCount;
  }
  if (clockCount > 0) reading.meanClockMhz = clockSum / clockCount;
  if (!counters_.empty()) {
    std::uint64_t total = 0;
    for (auto& counter : counters_) {
      long long count = 0;
      const auto text = counter.file.Read(buffer);
      if (text && ParseAttribute(*text, count) && count >= 0) counter.last = static_cast<std::uint64_t>(count);
      total += counter.last;
    }
    reading.throttleCount = total;
  }
  return reading;
}

bool SensorSource::Available() const {
  return !temperatures_.empty() || !clocks_.empty() || !counters_.empty();
}

Sentence SensorSource::UnavailableReason() const {
  if (Available()) return {};
  return JoinedGaps({layout_.temperatureGap, layout_.clockGap, layout_.throttleGap});
}

}  // namespace sensors
