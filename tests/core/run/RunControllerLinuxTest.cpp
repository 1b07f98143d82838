// The run controller with the machine's sensors and hardware error counters read from fake
// sysfs trees, and its machine checks from a fake kernel log: Linux's sources of them.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunControllerFixture.h"
#include "core/sensors/FakeKernelLog.h"
#include "core/sensors/FakeSysfs.h"

namespace {

// ---- The chart's record and the sensors

// The points of a recorded series, as (seconds, value) values only.
std::vector<double> Values(const TimeSeries& series) {
  std::vector<double> values;
  for (const ChartPoint& point : series.Points()) values.push_back(point.value);
  return values;
}
const TimeSeries* Scores(const RunRecord& record, const std::string& test) {
  for (const auto& series : record.tests)
    if (series.name == test) return &series.scores;
  return nullptr;
}

class RecordedRun : public RunControllerTest {
 public:
  // A run of quick sort (step 3) and prime (step 6) on a fake Intel desktop: 71 °C, clocks
  // 800, 3400, 2100 and 3400 MHz (mean 2425).
  void SetUp() override {
    RunControllerTest::SetUp();
    WriteSysfs(sysfs_.path(), IntelDesktop);
    RunOptions options;
    options.tests = {3, 6};
    options.sysfsRoot = sysfs_.path().string();
    MakeController(options);
  }

 private:
  TempDir sysfs_;
};

TEST_F(RecordedRun, OnePointPerHeartbeatForEachRunningTestWithAScore) {
  run->PressStart(RunMode::Normal);
  run->Tick();  // no score yet: only the sensors
  Report(3, 120);
  run->Tick();
  Report(3, 100);
  Report(6, 50);
  run->Tick();
  run->Tick();

  const RunRecord& record = run->Record();
  ASSERT_EQ(record.tests.size(), 2u);
  EXPECT_EQ(Values(*Scores(record, "quicksort")), std::vector<double>({120, 100, 100}));
  EXPECT_EQ(Values(*Scores(record, "prime")), std::vector<double>({50, 50}));
  EXPECT_EQ(Values(record.temperature), std::vector<double>(4, 71.0));
  EXPECT_EQ(Values(record.clockMhz), std::vector<double>(4, 2425.0));
  EXPECT_TRUE(record.sensorsUnavailable.Empty());
  const auto& points = Scores(record, "quicksort")->Points();
  EXPECT_LE(points.front().seconds, points.back().seconds);
  EXPECT_EQ(run->SensorsJson()["temperature"], 71.0) << "while the run goes: the latest sample";

  // The record and the run's sensor summary stay once the run has ended; the next run starts
  // a record of its own.
  AllReportMeanwhile({3, 6});
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);
  EXPECT_EQ(Values(*Scores(run->Record(), "quicksort")).size(), 3u);
  const sensors::SensorSummary summary = run->SensorSummary();
  ASSERT_TRUE(summary.temperature.has_value());
  EXPECT_EQ(summary.temperature->max, 71.0);
  EXPECT_EQ(summary.clockMhz->min, 800.0);
  EXPECT_EQ(run->SensorsJson()["temperature"]["max"], 71.0) << "once it ended: the run's summary";
  const std::uint64_t first = run->Record().serial;
  run->PressStart(RunMode::Normal);
  EXPECT_NE(run->Record().serial, first);
  EXPECT_TRUE(run->Record().tests.empty());
}

// Troubleshooting records the test of the current step only; a heat run has no scores, only
// the sensors.
TEST_F(RecordedRun, OnlyTheTestsThatRunNowArePlotted) {
  run->PressStart(RunMode::Troubleshoot);
  Report(3, 120);
  run->Tick();
  run->Next();
  Report(6, 50);
  run->Tick();
  EXPECT_EQ(Values(*Scores(run->Record(), "quicksort")), std::vector<double>({120}));
  EXPECT_EQ(Values(*Scores(run->Record(), "prime")), std::vector<double>({50}));
  AllReportMeanwhile({3, 6});  // the step before still ends its pass
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);

  run->PressStart(RunMode::Heat);
  run->Tick();
  run->Tick();
  EXPECT_TRUE(run->Record().tests.empty());
  EXPECT_EQ(run->Record().temperature.Points().size(), 2u);
}

// Without sensors the record says why, and adds no sensor point.
TEST_F(RunControllerTest, ARunWithoutSensorsRecordsWhy) {
  run->PressStart(RunMode::Heat);  // the test folders' sysfs is empty
  run->Tick();
  EXPECT_TRUE(run->Record().temperature.Points().empty());
  EXPECT_TRUE(run->Record().clockMhz.Points().empty());
  EXPECT_NE(run->Record().sensorsUnavailable.English().find("no CPU temperature sensor"), std::string::npos)
      << run->Record().sensorsUnavailable.English();
  EXPECT_EQ(run->SensorsJson()["available"], false);
}

// ---- The memory error counters

// Prime on a fake server with four labelled DIMMs, the counters read at every heartbeat.
class EdacRun : public RunControllerTest {
 public:
  void Use(bool halt, std::chrono::milliseconds interval = std::chrono::milliseconds(0)) {
    WriteSysfs(sysfs_.path(), EdacServer);
    RunOptions options;
    options.tests = {6};
    options.sysfsRoot = sysfs_.path().string();
    options.hardwareErrorInterval = interval;
    options.haltOnHardwareErrors = halt;
    MakeController(options);
  }
  // Three more corrected errors on the second DIMM.
  void Rise() {
    WriteSysfs(sysfs_.path(), {{"devices/system/edac/mc/mc0/ce_count", "5\n"},
                               {"devices/system/edac/mc/mc0/dimm1/dimm_ce_count", "5\n"}});
  }
  static constexpr const char* Rose = "corrected memory errors: +3 on DIMM \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\"";

 private:
  TempDir sysfs_;
};

TEST_F(EdacRun, ARiseHaltsTheRunWithTheEdacBlockNamingTheDimm) {
  Use(true);
  run->PressStart(RunMode::Normal);
  run->Tick();
  EXPECT_TRUE(front.faults.empty()) << "the counts as they were at the start are no fault";
  Rise();
  run->Tick();
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, RunFaultKind::Worker);
  EXPECT_EQ(front.faults[0].moduleName, "EDAC");
  EXPECT_EQ(front.faults[0].errorText, Rose);
  const std::vector<std::string> tail(front.console.end() - 6, front.console.end());
  EXPECT_EQ(tail, std::vector<std::string>({"", "Error message recieved from module EDAC", std::string(" Error: ") + Rose,
                                            " Fatal: Yes", "End of Message.",
                                            "Testing Stopped, your system is unstable."}));
  EXPECT_NE(PhaseName(Phase()), PhaseName(RunPhase::Running));
  EXPECT_EQ(run->HardwareErrorRises(), std::vector<std::string>({Rose}));
}

// With halting off (kvstress --keep-going) the run goes on and the rise is kept for the summary.
TEST_F(EdacRun, WithoutHaltingTheRiseIsKept) {
  Use(false);
  run->PressStart(RunMode::Normal);
  Rise();
  run->Tick();
  EXPECT_TRUE(front.faults.empty());
  EXPECT_EQ(PhaseName(Phase()), PhaseName(RunPhase::Running));
  EXPECT_EQ(run->HardwareErrorRises(), std::vector<std::string>({Rose}));
  EXPECT_EQ(run->HardwareErrorCounts().modules[1].corrected, 5u);
  // Over, the run ends as a fault of the rise: told to the listeners (the journal among them).
  AllReportMeanwhile({6});
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].moduleName, "EDAC");
  EXPECT_EQ(front.faults[0].errorText, Rose);
}

// A rise after the last reading of the run is found by the reading at its end.
TEST_F(EdacRun, TheReadingAtTheEndFindsALateRise) {
  Use(true, std::chrono::hours(1));
  run->PressStart(RunMode::Normal);
  run->Tick();
  Rise();
  AllReportMeanwhile({6});
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);
  EXPECT_EQ(run->HardwareErrorRises(), std::vector<std::string>({Rose}));
  // Told to the listeners (the journal, the front ends) and in the console as a fault, with its
  // block before the marker of the run's end.
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].moduleName, "EDAC");
  EXPECT_EQ(front.faults[0].errorText, Rose);
  const auto block = std::find(front.console.begin(), front.console.end(), "Error message recieved from module EDAC");
  const auto ended = std::find_if(front.console.begin(), front.console.end(),
                                  [](const std::string& line) { return line.starts_with(runtext::NormalEnded); });
  EXPECT_LT(block, ended);
  EXPECT_NE(ended, front.console.end());
  run->PressStart(RunMode::Normal);
  EXPECT_TRUE(run->HardwareErrorRises().empty()) << "a new run starts from the counts as they are";
}

// The machine checks of a fake kernel log, read at the same times as the counters.
class MachineCheckRun : public RunControllerTest {
 public:
  void Use(const std::filesystem::path& log, bool halt = true) {
    RunOptions options;
    options.tests = {6};
    options.kernelLogPath = log.string();
    options.hardwareErrorInterval = std::chrono::milliseconds(0);
    options.haltOnHardwareErrors = halt;
    MakeController(options);
  }
  TempDir dir;
  std::filesystem::path log = dir.path() / "kmsg";
};

// An event logged before the run is no fault of it; one logged during it halts the run with the
// MCE block naming the CPU and bank.
TEST_F(MachineCheckRun, AMachineCheckDuringTheRunHaltsItWithTheMceBlock) {
  AppendKernelRecords(log, CorrectedMachineCheck);
  Use(log);
  run->PressStart(RunMode::Normal);
  run->Tick();
  EXPECT_TRUE(front.faults.empty());
  AppendKernelRecords(log, CorrectedMachineCheck);
  run->Tick();
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].moduleName, "MCE");
  EXPECT_EQ(front.faults[0].errorText, CorrectedMachineCheckText);
  const auto block = std::find(front.console.begin(), front.console.end(), "Error message recieved from module MCE");
  ASSERT_GE(std::distance(block, front.console.end()), 4);
  EXPECT_EQ(std::vector<std::string>(block, block + 4),
            std::vector<std::string>({"Error message recieved from module MCE", " Error: " + CorrectedMachineCheckText,
                                      " Fatal: Yes", "End of Message."}));
  EXPECT_EQ(run->MachineChecks(), std::vector<std::string>({CorrectedMachineCheckText}));
  EXPECT_EQ(run->HardwareErrorCounts().machineChecks.count, 1u);
}

// With halting off the run goes on; an event after the last reading is found at the end.
TEST_F(MachineCheckRun, WithoutHaltingTheEventsAreKeptToTheEnd) {
  AppendKernelRecords(log, {});
  Use(log, false);
  run->PressStart(RunMode::Normal);
  AppendKernelRecords(log, CorrectedMachineCheck);
  run->Tick();
  EXPECT_TRUE(front.faults.empty());
  EXPECT_EQ(PhaseName(Phase()), PhaseName(RunPhase::Running));
  AppendKernelRecords(log, {"3,1,1,-;mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 1: 9000004000010005"});
  AllReportMeanwhile({6});
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);
  EXPECT_EQ(run->MachineChecks(), std::vector<std::string>({CorrectedMachineCheckText,
                                                            "machine check: CPU 0 bank 1 status 0x9000004000010005"}));
  ASSERT_EQ(front.faults.size(), 1u) << "the events of the run, told as one fault once it is over";
  EXPECT_EQ(front.faults[0].moduleName, "MCE");
  EXPECT_EQ(front.faults[0].errorText,
            CorrectedMachineCheckText + "; machine check: CPU 0 bank 1 status 0x9000004000010005");
  run->PressStart(RunMode::Normal);
  EXPECT_TRUE(run->MachineChecks().empty()) << "a new run starts from the log as it is";
}

// A machine check that only the reading at the end finds still denies the certificate.
TEST_F(MachineCheckRun, OneFoundAtTheEndDeniesTheCertificate) {
  AppendKernelRecords(log, {});
  Use(log);
  run->PressStart(RunMode::Normal);
  run->Tick();
  AppendKernelRecords(log, CorrectedMachineCheck);
  AllReportMeanwhile({6});
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);
  EXPECT_EQ(run->MachineChecks(), std::vector<std::string>({CorrectedMachineCheckText}));
  EXPECT_FALSE(front.state.certificateAllowed);
  run->PressStart(RunMode::Normal);
  AllReportMeanwhile({6});
  run->Stop();
  EXPECT_TRUE(front.state.certificateAllowed) << "the next clean run earns it";
}

// A log that cannot be opened leaves the run as it was, with the reason kept for the front end.
TEST_F(MachineCheckRun, ALogThatCannotBeOpenedLetsTheRunGoOn) {
  Use(dir.path() / "missing");
  run->PressStart(RunMode::Normal);
  run->Tick();
  EXPECT_TRUE(front.faults.empty());
  EXPECT_EQ(PhaseName(Phase()), PhaseName(RunPhase::Running));
  EXPECT_FALSE(run->HardwareErrorCounts().machineChecks.available);
  EXPECT_EQ(run->HardwareErrorCounts().machineChecks.reason.English(), "no kernel log at " + (dir.path() / "missing").string());
}

}  // namespace
