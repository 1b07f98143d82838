#include "core/sensors/Layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "core/platform/Devices.h"
#include "core/platform/Files.h"

namespace sensors {

namespace {

constexpr std::array CpuChips{"coretemp", "k10temp", "zenpower", "cpu_thermal"};

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

Sentence Join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? Sentence("SensorText", TRANSLATABLE("SensorText", "无")) : Sentence::Words(text);
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Reads path once to see that parse accepts it; otherwise keeps the first failure's reason.
template <class Parse>
bool Usable(const std::string& path, Parse parse, Sentence& firstFailure) {
  Sentence failure;
  try {
    if (parse(platform::ReadWholeFile(path))) return true;
    failure = Sentence("SensorText", TRANSLATABLE("SensorText", "\"%1\" 中没有可用的值"), {Sentence::Words(path)});
  } catch (const platform::FileError& e) {
    failure = Sentence::SystemWords(e.what(), e.error());
  }
  if (firstFailure.Empty()) firstFailure = failure;
  return false;
}

bool IsTemperature(const std::string& text) {
  double celsius = 0;
  return ParseTemperature(text, celsius);
}

bool IsPositiveNumber(const std::string& text) {
  long long value = 0;
  return ParseAttribute(text, value) && value > 0;
}

bool IsCount(const std::string& text) {
  long long value = 0;
  return ParseAttribute(text, value) && value >= 0;
}

bool IsCpuChip(const std::string& name) {
  if (std::find(CpuChips.begin(), CpuChips.end(), name) != CpuChips.end()) return true;
  // cpu0_thermal, cpu1_thermal: boards that give each cluster its own zone.
  return name.starts_with("cpu") && name.ends_with("_thermal");
}

// 0 for a zone of the CPU, 1 for an ACPI zone (often the CPU's, never certainly), 2 otherwise.
int ZoneRank(const std::string& type) {
  const std::string lower = Lower(type);
  if (lower.find("cpu") != std::string::npos || lower.find("soc") != std::string::npos ||
      lower == "x86_pkg_temp")
    return 0;
  return lower == "acpitz" ? 1 : 2;
}

struct TemperatureSearch {
  std::vector<TemperatureInput> found;
  std::vector<std::string> seen;  // the chips and zones that were there, for the reason
  Sentence firstFailure;
};

void AddHwmonChips(const std::string& root, TemperatureSearch& search) {
  const std::string classFolder = root + "/class/hwmon/";
  for (const auto& [number, chipName] : NumberedEntries(classFolder, "hwmon")) {
    const std::string chip = classFolder + chipName + "/";
    const std::string name = ReadText(chip + "name").value_or(chipName);
    search.seen.push_back(name);
    if (!IsCpuChip(name)) continue;
    std::vector<TemperatureInput> inputs;
    for (const auto& [index, input] : NumberedEntries(chip, "temp", "_input")) {
      const std::string path = chip + input;
      if (!Usable(path, IsTemperature, search.firstFailure)) continue;
      const std::string own = "temp" + std::to_string(index);
      inputs.push_back({path, name, ReadText(chip + own + "_label").value_or(own)});
    }
    const auto hasLabel = [&](const char* label) {
      return std::any_of(inputs.begin(), inputs.end(), [&](const auto& i) { return i.label == label; });
    };
    if (hasLabel("Tdie")) std::erase_if(inputs, [](const auto& i) { return i.label == "Tctl"; });
    search.found.insert(search.found.end(), inputs.begin(), inputs.end());
  }
}

void AddThermalZones(const std::string& root, TemperatureSearch& search) {
  const std::string classFolder = root + "/class/thermal/";
  std::map<int, std::vector<TemperatureInput>> byRank;
  for (const auto& [number, zoneName] : NumberedEntries(classFolder, "thermal_zone")) {
    const std::string zone = classFolder + zoneName + "/";
    const std::string type = ReadText(zone + "type").value_or(zoneName);
    search.seen.push_back("zone " + type);
    const int rank = ZoneRank(type);
    if (rank < 2 && Usable(zone + "temp", IsTemperature, search.firstFailure))
      byRank[rank].push_back({zone + "temp", type, zoneName});
  }
  if (!byRank.empty()) search.found = byRank.begin()->second;
}

void FindTemperatures(const std::string& root, SensorLayout& layout) {
  TemperatureSearch search;
  AddHwmonChips(root, search);
  if (search.found.empty()) AddThermalZones(root, search);
  layout.temperatures = std::move(search.found);
  if (!layout.temperatures.empty()) return;
  layout.temperatureGap =
      search.firstFailure.Empty()
          ? Sentence("SensorText", TRANSLATABLE("SensorText", "没有CPU温度传感器 (hwmon 芯片和温度区: %1)"),
                     {Join(search.seen)})
          : Sentence("SensorText", TRANSLATABLE("SensorText", "没有可读的CPU温度传感器 (%1)"), {search.firstFailure});
}

void FindClocksAndCounters(const std::string& root, SensorLayout& layout) {
  const std::string cpuFolder = root + "/devices/system/cpu/";
  Sentence clockFailure, counterFailure;
  std::map<std::pair<std::string, std::string>, std::string> coreCounters;
  std::map<std::string, std::string> packageCounters;
  for (const auto& [number, cpuName] : NumberedEntries(cpuFolder, "cpu")) {
    const std::string cpu = cpuFolder + cpuName + "/";
    for (const char* file : {"cpufreq/scaling_cur_freq", "cpufreq/cpuinfo_cur_freq"}) {
      if (!platform::FileExists(cpu + file)) continue;
      if (Usable(cpu + file, IsPositiveNumber, clockFailure)) layout.clocks.push_back(cpu + file);
      break;
    }
    // The CPUs of one core (and of one package) share a counter: keep one path per core and
    // per package. Without topology each CPU counts as its own core.
    const std::string package = ReadText(cpu + "topology/physical_package_id").value_or(cpuName);
    const std::string core = ReadText(cpu + "topology/core_id").value_or(cpuName);
    const std::string coreCount = cpu + "thermal_throttle/core_throttle_count";
    const std::string packageCount = cpu + "thermal_throttle/package_throttle_count";
    if (platform::FileExists(coreCount) && !coreCounters.contains({package, core}) &&
        Usable(coreCount, IsCount, counterFailure))
      coreCounters[{package, core}] = coreCount;
    if (platform::FileExists(packageCount) && !packageCounters.contains(package) &&
        Usable(packageCount, IsCount, counterFailure))
      packageCounters[package] = packageCount;
  }
  for (const auto& [key, path] : coreCounters) layout.throttleCounters.push_back(path);
  for (const auto& [key, path] : packageCounters) layout.throttleCounters.push_back(path);

  if (layout.clocks.empty())
    layout.clockGap = clockFailure.Empty()
        ? Sentence("SensorText", TRANSLATABLE("SensorText", "%1 下没有 cpufreq 频率"), {Sentence::Words(cpuFolder)})
        : Sentence("SensorText", TRANSLATABLE("SensorText", "没有可读的 cpufreq 频率 (%1)"), {clockFailure});
  if (layout.throttleCounters.empty())
    layout.throttleGap = counterFailure.Empty()
        ? Sentence("SensorText", TRANSLATABLE("SensorText", "%1 下没有 thermal_throttle 计数"), {Sentence::Words(cpuFolder)})
        : Sentence("SensorText", TRANSLATABLE("SensorText", "没有可读的 thermal_throttle 计数 (%1)"), {counterFailure});
}

}  // namespace

// The entries of folder named prefix + number + suffix, ordered by that number, each with it.
std::vector<std::pair<long long, std::string>> NumberedEntries(const std::string& folder,
                                                               const std::string& prefix,
                                                               const std::string& suffix) {
  std::vector<std::pair<long long, std::string>> entries;
  if (!platform::DirectoryExists(folder)) return entries;
  std::vector<std::string> names;
  try {
    names = platform::FindFiles(folder, prefix + "[0-9]*" + suffix);
  } catch (const platform::FileError&) {
    return entries;
  }
  for (const auto& name : names) {
    const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    long long number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && end == digits.data() + digits.size()) entries.emplace_back(number, name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::optional<std::string> ReadText(const std::string& path) {
  try {
    return std::string(Trim(platform::ReadWholeFile(path)));
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

bool ParseAttribute(std::string_view text, long long& value) {
  text = Trim(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseTemperature(std::string_view text, double& celsius) {
  long long millidegrees = 0;
  if (!ParseAttribute(text, millidegrees) || millidegrees < -40000 || millidegrees > 150000) return false;
  celsius = static_cast<double>(millidegrees) / 1000.0;
  return true;
}

Sentence JoinedGaps(const std::vector<Sentence>& gaps) {
  std::vector<Sentence> reasons;
  for (const Sentence& gap : gaps)
    if (!gap.Empty() && std::find(reasons.begin(), reasons.end(), gap) == reasons.end()) reasons.push_back(gap);
  return Sentence::Joined(std::move(reasons), "; ");
}

SensorLayout FindSensors(const std::string& root) {
  SensorLayout layout;
  // A system that has no sysfs has one reason for every quantity.
  if (const Sentence reason = platform::HardwareFactsNotRead(); !reason.Empty()) {
    layout.temperatureGap = layout.clockGap = layout.throttleGap = reason;
    return layout;
  }
  FindTemperatures(root, layout);
  FindClocksAndCounters(root, layout);
  return layout;
}

}  // namespace sensors
