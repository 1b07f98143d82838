#pragma once
// Where a machine keeps its CPU temperatures, clocks and throttle counters under sysfs, found
// once before sampling.
//
// Temperatures: the hwmon chips of the CPU (coretemp, k10temp, zenpower, cpu_thermal and the
// cpuN_thermal of some boards), every temp*_input of them with its label; where a chip offers
// "Tdie", its "Tctl" is left out, because Tctl may carry a fan-control offset of tens of
// degrees. Without a readable hwmon CPU sensor, the thermal zones whose type names the CPU
// (cpu, soc, x86_pkg_temp), else the ACPI zones (acpitz). Clocks: each CPU's
// cpufreq/scaling_cur_freq (else cpuinfo_cur_freq). Throttle counters: thermal_throttle's
// core and package counts, one per core and one per package (the CPUs of one core or package
// show the same counter).
//
// An input is taken only when it could be read once and holds a number. Whatever is missing
// carries a one-line reason, so that the user sees why instead of a zero.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/Translatable.h"

namespace sensors {

struct TemperatureInput {
  std::string path;   // millidegrees Celsius
  std::string chip;   // hwmon chip name or thermal zone type ("coretemp", "cpu-thermal")
  std::string label;  // "Package id 0", "Tdie", or the file's own name ("temp1")
};

struct SensorLayout {
  std::vector<TemperatureInput> temperatures;
  Sentence temperatureGap;  // why there is none; empty when there are some
  std::vector<std::string> clocks;  // current clock files, kHz, one per CPU
  Sentence clockGap;
  std::vector<std::string> throttleCounters;  // cumulative event counts since boot
  Sentence throttleGap;
};

// Looks under root (the sysfs mount, "/sys"; tests give a fake tree).
SensorLayout FindSensors(const std::string& root);

// The reasons that are there, each once, joined by "; ".
Sentence JoinedGaps(const std::vector<Sentence>& gaps);

// The number in a sysfs attribute's text ("41000\n"); false when there is none.
bool ParseAttribute(std::string_view text, long long& value);
// A temperature input's text in degrees Celsius; false when it holds no number or one outside
// -40..150 °C, which a CPU does not reach and a detached or failing sensor reports.
bool ParseTemperature(std::string_view text, double& celsius);

// The entries of folder named prefix + number + suffix, ordered by that number, each with it;
// none when the folder is missing or unreadable.
std::vector<std::pair<long long, std::string>> NumberedEntries(const std::string& folder, const std::string& prefix,
                                                               const std::string& suffix = "");
// A file's text without surrounding blanks; empty when it cannot be read.
std::optional<std::string> ReadText(const std::string& path);

}  // namespace sensors
