// The pages of the memory test's errors, from a fake kernel page map, and taking them out of
// use through the kernel's file.

#include "cli/kvstress/ExtraTests.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "cli/kvstress/Report.h"
#include "core/platform/PhysicalMemory.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/BadPages.h"
#include "core/workers/Contract.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "support/FakePageMap.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

using nlohmann::json;

namespace {

// A working set whose pages a fake page map puts in known frames, or hides the frames of.
class KvstressBadPages : public testing::Test {
 protected:
  void SetUp() override { TestHalted = false; }
  void TearDown() override { TestHalted = false; }
  TempDir dir;
  FakePageMap map{dir};
  MemoryWorkingSet set{4u << 20, {-1}, true};
};

TEST_F(KvstressBadPages, TheSummaryAndTheEndOfTheRunNameThePagesAndTheLinesThatAvoidThem) {
  ASSERT_TRUE(map.MapWorkingSet(set, 0x40000));
  const std::uint64_t page = platform::BasePageBytes(), base = 0x40000 * page;
  for (const std::uint64_t offset : {page + 0x10, 2 * page + 0x20}) {
    set.InjectFlip(offset, 0x1);
    (void)TMemory::RunPass(set, 0, 0);
  }
  const json memory = json::parse(MemoryJson(set).dump());
  EXPECT_EQ(memory["physical_addresses"], json({{"available", true}}));
  ASSERT_EQ(memory["errors"].size(), 2u);
  EXPECT_EQ(memory["errors"][1]["physical_address"], badpages::AddressText(base + 2 * page + 0x20));
  const std::string first = badpages::AddressText(base + page), second = badpages::AddressText(base + 2 * page);
  EXPECT_EQ(memory["bad_pages"], json({first, second}));
  EXPECT_EQ(memory["memmap"], "memmap=8K$" + first);
  EXPECT_EQ(BadPageLines(set.BadPages()),
            std::vector<std::string>(
                {"memory test: bad pages of 4 KiB at the physical addresses " + first + ", " + second +
                     " (of this machine, as its memory is laid out now)",
                 "memory test: to keep them out of use from the next boot, add to the kernel's command line: "
                 "memmap=8K$" + first + " (in GRUB's configuration write each $ as \\$)",
                 "memory test: to take them out of use now, as root (or with --offline-bad-pages):",
                 "  echo " + first + " > /sys/devices/system/memory/soft_offline_page",
                 "  echo " + second + " > /sys/devices/system/memory/soft_offline_page"}));
}

TEST_F(KvstressBadPages, HiddenFramesAreToldOnceAndTheErrorsKeepTheirOffsets) {
  ASSERT_TRUE(map.MapWorkingSet(set, 0));
  set.InjectFlip(0x1008, 0x11);
  (void)TMemory::RunPass(set, 0, 0);
  const auto lines = WorkingSetLines(set);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "memory test: physical addresses need root (CAP_SYS_ADMIN); errors are told by their "
                       "offset in the working set only"),
            1);
  const json memory = json::parse(MemoryJson(set).dump());
  EXPECT_EQ(memory["physical_addresses"],
            json({{"available", false}, {"reason", "physical addresses need root (CAP_SYS_ADMIN)"}}));
  EXPECT_EQ(memory["errors"][0]["offset"], 0x1008);
  EXPECT_FALSE(memory["errors"][0].contains("physical_address"));
  EXPECT_EQ(memory["bad_pages"], json::array());
  EXPECT_EQ(memory["memmap"], "");
  EXPECT_TRUE(BadPageLines(set.BadPages()).empty());
}

// --offline-bad-pages writes each page to the kernel's file (here in a fake sysfs tree) and says
// what became of each.
TEST(KvstressOfflineBadPages, EachPageIsWrittenToTheKernelAndEachOutcomeTold) {
  TempDir dir;
  const ScopedVariable sysfs("KELVARA_SYSFS", dir.path().string());
  const OfflineOutcome missing = OfflineBadPages({0x5000});
  EXPECT_FALSE(missing.allTaken);
  ASSERT_EQ(missing.lines.size(), 1u);
  EXPECT_EQ(missing.lines[0], "memory test: page 0x5000 not taken out of use: " + platform::SoftOfflinePagePath() +
                                  " does not exist (this kernel cannot take pages out of use)");
  EXPECT_EQ(missing.json[0]["taken"], false);

  const auto file = dir.Sub("devices/system/memory") / "soft_offline_page";
  std::ofstream{file};
  const OfflineOutcome taken = OfflineBadPages({0x5000, 0x9000});
  EXPECT_TRUE(taken.allTaken);
  EXPECT_EQ(taken.lines, std::vector<std::string>({"memory test: page 0x5000 taken out of use",
                                                   "memory test: page 0x9000 taken out of use"}));
  EXPECT_EQ(taken.json, json({{{"page", "0x5000"}, {"taken", true}}, {{"page", "0x9000"}, {"taken", true}}}));
  EXPECT_EQ(ReadFileBytes(file), "0x9000\n");  // each page is a write of its own
}

}  // namespace
