// The EDAC memory error counters read from fake trees of real layouts, and what a rise says.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/sensors/FakeSysfs.h"
#include "core/sensors/HardwareErrors.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;
using sensors::ErrorIncreases;
using sensors::HardwareErrorLines;
using sensors::ReadHardwareErrors;

class HardwareErrorsTest : public testing::Test {
 protected:
  sensors::HardwareErrors Read(const SysfsFiles& files) {
    WriteSysfs(root.path(), files);
    return ReadHardwareErrors(root.path().string());
  }
  // One tree per test, shared by every Read in that test, so a later Read sees the earlier layout.
  TempDir root;
};

TEST_F(HardwareErrorsTest, AServerWithFourLabelledDimms) {
  const auto errors = Read(EdacServer);
  ASSERT_TRUE(errors.available);
  EXPECT_TRUE(errors.unreadable.empty());
  // The controller's line comes first, followed by its DIMMs indented by two spaces. Each DIMM is
  // named by its path under the mc directory, with its label in quotes.
  EXPECT_EQ(HardwareErrorLines(errors), std::vector<std::string>({
      "memory controller mc0: corrected 2, uncorrected 0",
      "  mc0/dimm0 \"CPU_SrcID#0_Ha#0_Chan#0_DIMM#0\": corrected 0, uncorrected 0",
      "  mc0/dimm1 \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\": corrected 2, uncorrected 0",
      "  mc0/dimm2 \"CPU_SrcID#0_Ha#0_Chan#2_DIMM#0\": corrected 0, uncorrected 0",
      "  mc0/dimm3 \"CPU_SrcID#0_Ha#0_Chan#3_DIMM#0\": corrected 0, uncorrected 0"}));
  // The modules keep the listing's order, so modules[1] is dimm1, the one with 2 corrected errors.
  const json summary = sensors::ToJson(errors);
  EXPECT_EQ(summary["available"], true);
  EXPECT_EQ(summary["modules"][1], json::parse(R"({"name": "mc0/dimm1", "label": "CPU_SrcID#0_Ha#0_Chan#1_DIMM#0",
      "corrected": 2, "uncorrected": 0})"));
}

// In this layout each csrow channel shows only a corrected count, while the controller line still
// carries an uncorrected 1 of its own.
TEST_F(HardwareErrorsTest, AnOlderCsrowLayoutCountsEachChannel) {
  const auto errors = Read(EdacCsrows);
  ASSERT_TRUE(errors.available);
  EXPECT_EQ(HardwareErrorLines(errors), std::vector<std::string>({
      "memory controller mc0: corrected 5, uncorrected 1",
      "  mc0/csrow0/ch0 \"DIMM_A1\": corrected 4",
      "  mc0/csrow0/ch1 \"DIMM_B1\": corrected 1"}));
}

// Without EDAC there is nothing to count: the reader says so, never "0 errors".
TEST_F(HardwareErrorsTest, AMachineWithoutEdacSaysSo) {
  // IntelDesktop has no edac tree at all.
  const auto errors = Read(IntelDesktop);
  EXPECT_FALSE(errors.available);
  EXPECT_NE(errors.reason.English().find("no EDAC memory controller"), std::string::npos) << errors.reason.English();
  const json summary = sensors::ToJson(errors);
  EXPECT_EQ(summary["available"], false);
  EXPECT_EQ(summary["reason"], errors.reason.English());
  ASSERT_EQ(HardwareErrorLines(errors).size(), 1u);
  // The single line must hold no "0 ", so it cannot be taken for a count of zero.
  EXPECT_EQ(HardwareErrorLines(errors)[0].find("0 "), std::string::npos);
}

// A counter that cannot be read is named, and is no count at all: it never seems to rise or
// to stay at zero.
TEST_F(HardwareErrorsTest, ACounterThatCannotBeReadIsNamed) {
  SysfsFiles files = EdacServer;
  files[7].second = "garbled\n";  // dimm1's dimm_ue_count
  const auto before = Read(files);
  ASSERT_EQ(before.unreadable.size(), 1u);
  EXPECT_EQ(before.unreadable[0], root.path().string() + "/devices/system/edac/mc/mc0/dimm1/dimm_ue_count");
  EXPECT_FALSE(before.modules[1].uncorrected.has_value());
  EXPECT_EQ(HardwareErrorLines(before)[2],
            "  mc0/dimm1 \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\": corrected 2, uncorrected unreadable");
  // Each unreadable path is added after the listing as its own "cannot read" line.
  EXPECT_EQ(HardwareErrorLines(before).back(), "cannot read " + before.unreadable[0]);
  EXPECT_TRUE(sensors::ToJson(before)["modules"][1]["uncorrected"].is_null());
  // The counter now reads 4, yet no rise is reported: before held no count, so an unreadable value
  // never serves as a baseline of zero.
  const auto now = Read({{"devices/system/edac/mc/mc0/dimm1/dimm_ue_count", "4\n"}});
  EXPECT_TRUE(ErrorIncreases(before, now).empty());
}

// Controller totals and DIMM counters are read separately. When a DIMM rose, the rise names the
// DIMM, not the controller as well: ce_count going 2→5 with dimm1 going 2→5 gives one "+3 on
// DIMM". With no DIMM rise, ce_count 2→4 is "+2 on memory controller mc0". With csrows, ue_count
// 1→2 has no channel counter and falls to the controller. A fall (2→0) gives nothing.
TEST_F(HardwareErrorsTest, RisesNameTheDimmOrTheController) {
  struct Case {
    const char* what;
    SysfsFiles layout;
    SysfsFiles later;
    std::vector<std::string> rises;
  };
  const std::string mc = "devices/system/edac/mc/mc0/";
  const std::vector<Case> cases{
      {"nothing moved", EdacServer, {}, {}},
      {"a module's corrected count",
       EdacServer,
       {{mc + "ce_count", "5\n"}, {mc + "dimm1/dimm_ce_count", "5\n"}},
       {"corrected memory errors: +3 on DIMM \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\""}},
      {"uncorrected on two modules",
       EdacServer,
       {{mc + "ue_count", "3\n"}, {mc + "dimm0/dimm_ue_count", "1\n"}, {mc + "dimm3/dimm_ue_count", "2\n"}},
       {"uncorrected memory errors: +1 on DIMM \"CPU_SrcID#0_Ha#0_Chan#0_DIMM#0\"",
        "uncorrected memory errors: +2 on DIMM \"CPU_SrcID#0_Ha#0_Chan#3_DIMM#0\""}},
      {"the controller alone",
       EdacServer,
       {{mc + "ce_count", "4\n"}},
       {"corrected memory errors: +2 on memory controller mc0"}},
      {"a csrow channel, and uncorrected on the controller",
       EdacCsrows,
       {{mc + "ce_count", "6\n"}, {mc + "csrow0/ch1_ce_count", "2\n"}, {mc + "ue_count", "2\n"}},
       {"corrected memory errors: +1 on DIMM \"DIMM_B1\"", "uncorrected memory errors: +1 on memory controller mc0"}},
      {"a counter that went back (the driver reloaded)", EdacServer, {{mc + "ce_count", "0\n"}}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh tree, so one case's later files cannot leak into the next case.
    TempDir tree;
    WriteSysfs(tree.path(), c.layout);
    const auto before = ReadHardwareErrors(tree.path().string());
    // The later files are written over the layout, so only those counters change between the two
    // reads.
    WriteSysfs(tree.path(), c.later);
    EXPECT_EQ(ErrorIncreases(before, ReadHardwareErrors(tree.path().string())), c.rises) << c.what;
  }
}

// A controller's name is the prefix of another's (mc1, mc10): each DIMM belongs to its own
// controller alone, in the listing and in the rises.
TEST_F(HardwareErrorsTest, ControllersWhoseNamesShareAPrefixKeepTheirOwnDimms) {
  const std::string edac = "devices/system/edac/mc/";
  const SysfsFiles layout{
      {edac + "mc1/ce_count", "1\n"},           {edac + "mc1/ue_count", "0\n"},
      {edac + "mc1/dimm0/dimm_label", "A1\n"},  {edac + "mc1/dimm0/dimm_ce_count", "1\n"},
      {edac + "mc1/dimm0/dimm_ue_count", "0\n"}, {edac + "mc10/ce_count", "0\n"},
      {edac + "mc10/ue_count", "0\n"},          {edac + "mc10/dimm0/dimm_label", "B1\n"},
      {edac + "mc10/dimm0/dimm_ce_count", "0\n"}, {edac + "mc10/dimm0/dimm_ue_count", "0\n"}};
  const auto before = Read(layout);
  ASSERT_TRUE(before.available);
  EXPECT_EQ(HardwareErrorLines(before), std::vector<std::string>({
      "memory controller mc1: corrected 1, uncorrected 0",
      "  mc1/dimm0 \"A1\": corrected 1, uncorrected 0",
      "memory controller mc10: corrected 0, uncorrected 0",
      "  mc10/dimm0 \"B1\": corrected 0, uncorrected 0"}));
  // Only mc10 and its dimm0 go from 0 to 2. One rise on B1 proves mc1's dimm0 was not counted
  // under mc10.
  const auto now = Read({{edac + "mc10/ce_count", "2\n"}, {edac + "mc10/dimm0/dimm_ce_count", "2\n"}});
  EXPECT_EQ(ErrorIncreases(before, now), std::vector<std::string>({"corrected memory errors: +2 on DIMM \"B1\""}));
}

}  // namespace
