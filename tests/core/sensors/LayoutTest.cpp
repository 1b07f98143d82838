// Finding and reading the sensors of real machines' sysfs layouts, fed as fake trees.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sensors/Layout.h"
#include "core/sensors/SensorSource.h"
#include "core/sensors/FakeSysfs.h"
#include "support/TempDir.h"

using namespace sensors;

namespace {

struct MachineCase {
  const char* name;
  const SysfsFiles* files;
  std::vector<std::string> labels;     // of the temperature inputs taken, in order
  std::optional<double> hottest;       // °C
  std::optional<double> minClock, maxClock;
  std::optional<std::uint64_t> throttleCount;
  std::vector<const char*> reasonParts;  // in UnavailableReason, when nothing is readable
};

const std::vector<MachineCase> Machines{
    // coretemp's three inputs only (not ACPI, not the hotter drive, not the zones); one core
    // counter per core and one package counter: 5 + 7 + 11.
    {"IntelCoretemp", &IntelDesktop, {"Package id 0", "Core 0", "Core 1"}, 71.0, 800.0, 3400.0, 23, {}},
    // Tctl left out for Tdie; cpuinfo_cur_freq where scaling_cur_freq is missing.
    {"AmdK10temp", &AmdDesktop, {"Tdie", "Tccd1"}, 68.0, 2200.0, 3600.0, std::nullopt, {}},
    // The SoC zone, not the GPU's.
    {"ArmThermalZone", &ArmBoard, {"thermal_zone0"}, 48.125, 1416.0, 1416.0, std::nullopt, {}},
    {"RaspberryPiHwmon", &RaspberryPi, {"temp1"}, 52.078, 1500.0, 1500.0, std::nullopt, {}},
    {"VirtualMachine", &VirtualMachine, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     {"no CPU temperature sensor (hwmon chips and thermal zones: none)", "no cpufreq clock under",
      "no thermal_throttle counters under"}},
};

void PrintTo(const MachineCase& machine, std::ostream* out) { *out << machine.name; }

class Machine : public testing::TestWithParam<MachineCase> {};

TEST_P(Machine, FindsAndReadsItsSensors) {
  const MachineCase& machine = GetParam();
  TempDir root;
  WriteSysfs(root.path(), *machine.files);
  SensorSource source(root.path().string());

  std::vector<std::string> labels;
  for (const auto& input : source.Layout().temperatures) labels.push_back(input.label);
  EXPECT_EQ(labels, machine.labels);

  const SensorReading reading = source.Read();
  EXPECT_EQ(reading.hottestCelsius, machine.hottest);
  EXPECT_EQ(reading.minClockMhz, machine.minClock);
  EXPECT_EQ(reading.maxClockMhz, machine.maxClock);
  EXPECT_EQ(reading.throttleCount, machine.throttleCount);

  EXPECT_EQ(source.Available(), machine.reasonParts.empty());
  for (const char* part : machine.reasonParts)
    EXPECT_NE(source.UnavailableReason().English().find(part), std::string::npos) << source.UnavailableReason().English();
  if (machine.reasonParts.empty()) {
    EXPECT_TRUE(source.UnavailableReason().Empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Machine, testing::ValuesIn(Machines),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs that cannot be read, hold no number or an impossible temperature are not taken; when
// none is left, the reason names the file and what went wrong.
TEST(Layout, UnusableInputsAreLeftOutWithTheReason) {
  TempDir root;
  WriteSysfs(root.path(), {{"class/hwmon/hwmon0/name", "coretemp\n"},
                           {"class/hwmon/hwmon0/temp1_input/x", ""},  // a folder: cannot be read
                           {"class/hwmon/hwmon0/temp2_input", "-128000\n"},
                           {"class/hwmon/hwmon0/temp3_input", "n/a\n"},
                           {"class/hwmon/hwmon0/temp10_input", "55000\n"},
                           {"devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "<unknown>\n"}});
  SensorLayout layout = FindSensors(root.path().string());
  ASSERT_EQ(layout.temperatures.size(), 1u);
  EXPECT_EQ(layout.temperatures[0].label, "temp10");
  EXPECT_TRUE(layout.clocks.empty());
  EXPECT_NE(layout.clockGap.English().find("scaling_cur_freq\" holds no usable value"), std::string::npos)
      << layout.clockGap.English();

  std::filesystem::remove(root.path() / "class/hwmon/hwmon0/temp10_input");
  layout = FindSensors(root.path().string());
  EXPECT_TRUE(layout.temperatures.empty());
  EXPECT_NE(layout.temperatureGap.English().find("temp1_input\": Is a directory"), std::string::npos)
      << layout.temperatureGap.English();
}

// Each read sees the files as they are now. A temperature that turns unreadable drops out of
// that sample; a throttle counter that does keeps its last value, so the total never falls.
TEST(SensorSource, ReadsCurrentValuesAndSkipsFailures) {
  TempDir root;
  WriteSysfs(root.path(), IntelDesktop);
  SensorSource source(root.path().string());
  ASSERT_EQ(source.Read().throttleCount, 23u);

  WriteSysfs(root.path(), {{"class/hwmon/hwmon1/temp1_input", "garbage\n"},
                           {"class/hwmon/hwmon1/temp2_input", "88500\n"},
                           {"devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "4700000\n"},
                           {"devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "9\n"},
                           {"devices/system/cpu/cpu0/thermal_throttle/package_throttle_count", "-\n"}});
  const SensorReading reading = source.Read();
  EXPECT_EQ(reading.hottestCelsius, 88.5);
  EXPECT_EQ(reading.maxClockMhz, 4700.0);
  EXPECT_EQ(reading.meanClockMhz, (800.0 + 4700.0 + 2100.0 + 3400.0) / 4);
  EXPECT_EQ(reading.throttleCount, 9u + 7u + 11u);
}

// A reading outside -40 to 150 °C comes from a failing sensor and is skipped; the bounds count.
TEST(SensorSource, ReadingsOutsideMinusFortyToOneHundredFiftyAreSkipped) {
  const struct {
    const char* text;
    std::optional<double> celsius;
  } cases[] = {{"150000", 150.0}, {"150001", std::nullopt}, {"255000", std::nullopt},
               {"-40000", -40.0}, {"-40001", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double celsius = 0;
    const bool read = sensors::ParseTemperature(c.text, celsius);
    EXPECT_EQ(read ? std::optional<double>(celsius) : std::nullopt, c.celsius);
  }

  TempDir root;
  WriteSysfs(root.path(), IntelDesktop);
  WriteSysfs(root.path(), {{"class/hwmon/hwmon1/temp1_input", "151000\n"},
                           {"class/hwmon/hwmon1/temp2_input", "88500\n"}});
  SensorSource source(root.path().string());
  EXPECT_EQ(source.Read().hottestCelsius, 88.5);
}

}  // namespace
