// The machine checks of the kernel log: what real lines say, and the log read as it grows.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/sensors/FakeKernelLog.h"
#include "core/sensors/MachineChecks.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;
using sensors::MachineCheckLog;
using sensors::MachineCheckTexts;
using Lines = std::vector<std::string>;

// records holds raw kernel log lines; texts holds the expected output, one per machine-check
// event.
struct Case {
  const char* name;
  Lines records;
  Lines texts;
};

// gtest prints a case by its name in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Parsing : public testing::TestWithParam<Case> {};

// MachineCheckTexts turns a sequence of log lines into one text per event, so related lines must
// be judged together, not one at a time.
TEST_P(Parsing, GivesOneTextPerEvent) { EXPECT_EQ(MachineCheckTexts(GetParam().records), GetParam().texts); }

// The records come in the kmsg form "priority,sequence,time,flags;message" and in dmesg's "[time]
// message" form, and both are parsed. An ADDR or "Error Addr" line adds its address to the event
// just before it. In TwoEvents the second event therefore has none, and in the last case an
// address with no event before it gives nothing. The status is printed as lowercase hex with 0x,
// while the AMD address keeps its leading zeros as logged. Summary, thermal and boot lines give no
// text. An APEI report gives one "kernel hardware error" text from its first line. The lambda
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    RealLines, Parsing,
    testing::Values(
        Case{"AnEventWithItsAddressAmongThermalAndSummaryLines", CorrectedMachineCheck, {CorrectedMachineCheckText}},
        Case{"AnEventWithoutAddress",
             {"3,9,1,-;mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 1: 9000004000010005",
              "3,10,2,-;mce: [Hardware Error]: TSC 3b5cbb8f5c4"},
             {"machine check: CPU 0 bank 1 status 0x9000004000010005"}},
        Case{"AFatalOneAsDmesgPrintsIt",
             {"[ 8112.093341] mce: [Hardware Error]: CPU 7: Machine Check Exception: 5 Bank 4: FE00000000800400",
              "[ 8112.093342] mce: [Hardware Error]: RIP !INEXACT! 10:<ffffffff8104d0a1>",
              "[ 8112.093343] mce: [Hardware Error]: TSC 1a2b ADDR 3FA000 MISC 0",
              "[ 8112.093344] mce: [Hardware Error]: Run the above through 'mcelog --ascii'",
              "[ 8112.093345] mce: [Hardware Error]: Machine check: Processor context corrupt"},
             {"machine check: CPU 7 bank 4 status 0xfe00000000800400 address 0x3fa000"}},
        Case{"TwoEventsEachWithItsOwnAddress",
             {"3,1,1,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 6: 8c00004000010090",
              "3,2,1,-;mce: [Hardware Error]: TSC 0 ADDR 12340 MISC 0",
              "3,3,1,-;mce: [Hardware Error]: CPU 3: Machine Check: 0 Bank 6: 8c00004000010090"},
             {"machine check: CPU 1 bank 6 status 0x8c00004000010090 address 0x12340",
              "machine check: CPU 3 bank 6 status 0x8c00004000010090"}},
        Case{"TheAmdDecoder",
             {"3,5,1,-;[Hardware Error]: Corrected error, no action required.",
              "3,6,1,-;[Hardware Error]: CPU:2 (19:21:0) MC27_STATUS[-|CE|MiscV|AddrV|-|-|SyndV|CECC|-|-|-]: 0xdc2040000000011b",
              "3,7,1,-;[Hardware Error]: Error Addr: 0x00000001ffff86a9"},
             {"machine check: CPU 2 bank 27 status 0xdc2040000000011b address 0x00000001ffff86a9"}},
        // Some kernels log the summary after thermal throttling, which a stress run brings about.
        Case{"TheSummaryAloneIsNone",
             {"4,1,1,-;mce: CPU0: Core temperature above threshold, cpu clock throttled (total events = 1)",
              "3,2,1,-;mce: [Hardware Error]: Machine check events logged",
              "3,3,1,-;mce: [Hardware Error]: Machine check events logged"},
             {}},
        Case{"AFirmwareReport",
             {"3,1,1,-;{1}[Hardware Error]: Hardware error from APEI Generic Hardware Error Source: 0",
              "3,2,1,-;{1}[Hardware Error]: event severity: corrected"},
             {"kernel hardware error: Hardware error from APEI Generic Hardware Error Source: 0"}},
        Case{"ThermalBootAndOtherLinesAreNone",
             {"4,1,1,-;mce: CPU2: Core temperature above threshold, cpu clock throttled (total events = 1)",
              "6,2,1,-;mce: CPU2: Core temperature/speed normal",
              "6,3,1,-;mce: CPU0: Thermal monitoring enabled (TM1)",
              "6,4,1,-;MCE: In-kernel MCE decoding enabled.",
              "6,5,1,-;EDAC MC0: Giving out device to module amd64_edac",
              "3,6,1,-;mce: [Hardware Error]: TSC 0 ADDR 1ffff86a940 MISC d012000100000086",
              "3,7,1,-;[Hardware Error]: Error Addr: 0x00000001ffff86a9"},
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Each test makes its own kmsg in a fresh directory, as a file or as a pipe.
class LogTest : public testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path log = dir.path() / "kmsg";
};

// Opened at a run's start, the log gives only what is written from then on; a line written in
// two pieces counts once it is whole.
TEST_F(LogTest, ReadsOnlyTheRecordsWrittenSinceItWasOpened) {
  // This record exists before the reader opens, so it marks the starting position the reader must
  // skip.
  AppendKernelRecords(log, {"3,1,1,-;mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 1: 9000004000010005"});
  MachineCheckLog reader(log.string(), false);
  ASSERT_TRUE(reader.State().available);
  EXPECT_TRUE(reader.ReadNew().empty()) << "the event before the start is no fault of the run";
  // No newline yet: the half record must not be parsed as a partial event.
  std::ofstream(log, std::ios::app) << "3,2,1,-;mce: [Hardware Error]: CPU 2: Machine Check: 0 Ba";
  EXPECT_TRUE(reader.ReadNew().empty());
  // The lines starting with a space are the record's key=value continuation lines, and they give
  // no text.
  std::ofstream(log, std::ios::app) << "nk 5: bea0000000000108\n SUBSYSTEM=cpu\n DEVICE=+cpu:2\n";
  EXPECT_EQ(reader.ReadNew(), Lines({"machine check: CPU 2 bank 5 status 0xbea0000000000108"}));
  // The reader keeps its position, so a second call after nothing new returns empty.
  EXPECT_TRUE(reader.ReadNew().empty()) << "each record is read once";
  EXPECT_EQ(reader.State().count, 1u);
  // The JSON holds the count and the latest texts, and no reason while the log is available.
  EXPECT_EQ(sensors::ToJson(reader.State()),
            json::parse(R"({"available": true, "count": 1,
                            "latest": ["machine check: CPU 2 bank 5 status 0xbea0000000000108"]})"));
}

// Looking at the machine outside a run reads every record still held.
TEST_F(LogTest, SinceBootCountsEveryRecordHeld) {
  AppendKernelRecords(log, CorrectedMachineCheck);
  // The same record appended twice counts twice: since boot, nothing is left out as already seen.
  AppendKernelRecords(log, CorrectedMachineCheck);
  const auto state = sensors::ReadMachineChecksSinceBoot(log.string());
  // A header with the count comes first, then each event's text indented by two spaces.
  EXPECT_EQ(sensors::MachineCheckLines(state),
            Lines({"machine checks in the kernel log: 2", "  " + CorrectedMachineCheckText,
                   "  " + CorrectedMachineCheckText}));
}

// A named pipe stands in for the kernel as a writer that stays: reading never waits for it.
TEST_F(LogTest, APipeIsReadWithoutWaiting) {
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  MachineCheckLog reader(log.string(), false);
  ASSERT_TRUE(reader.State().available);
  // Opening a FIFO for writing blocks until it has a reader, so this open returns only because the
  // reader already holds the pipe.
  std::ofstream writer(log);
  // The writer is connected but silent: ReadNew must return empty rather than wait for data.
  EXPECT_TRUE(reader.ReadNew().empty());
  for (const std::string& record : CorrectedMachineCheck) writer << record << '\n';
  // Without a flush the records could stay in the stream's buffer and never reach the pipe before
  // ReadNew.
  writer.flush();
  EXPECT_EQ(reader.ReadNew(), Lines({CorrectedMachineCheckText}));
  EXPECT_TRUE(reader.ReadNew().empty());
}

// A log that cannot be opened says why, is no count at all, and gives nothing to read.
TEST_F(LogTest, ALogThatCannotBeOpenedSaysWhy) {
  MachineCheckLog reader((dir.path() / "missing").string(), false);
  EXPECT_FALSE(reader.State().available);
  // The reason names the path that was tried.
  const std::string reason = "no kernel log at " + (dir.path() / "missing").string();
  EXPECT_EQ(reader.State().reason.English(), reason);
  EXPECT_TRUE(reader.ReadNew().empty());
  EXPECT_EQ(sensors::MachineCheckLines(reader.State()), Lines({"machine checks: " + reason}));
  // The JSON holds only availability and reason, with no count, so an unopened log never reads as
  // zero machine checks.
  EXPECT_EQ(sensors::ToJson(reader.State()), json({{"available", false}, {"reason", reason}}));
}

}  // namespace
