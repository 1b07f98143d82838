// The peripherals test's files as Linux shows them: the bytes written, counted by the kernel in
// /proc/self/io, and links planted under every name a pass can draw.

#include "PlantedNames.h"
#include "WorkerFixture.h"
#include "core/workers/Peripherals.h"
#include "core/workers/PeripheralsSubWorker.h"

namespace fs = std::filesystem;

namespace {

class PeripheralsFiles : public WorkerTest {};

TEST_F(PeripheralsFiles, WritesTheTextToEveryFixedDriveAndLeavesNothing) {
  drives = AimDrivesAt(dir, "d=d:cdrom;e=e:fixed;f=f:ramdisk");
  const std::uint64_t before = BytesWrittenByThisProcess();
  RunOnePass<TPeripherals>();
  const std::uint64_t written = BytesWrittenByThisProcess() - before;
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(1)), 0.0);
  EXPECT_TRUE(host.FaultCalls().empty());
  for (const char* folder : {"c", "d", "e", "f"}) EXPECT_EQ(CountTemp(dir.path() / folder), 0) << folder;
  // The whole text once on each of the two fixed drives (c and e), and nothing anywhere else.
  std::vector<std::string> lines;
  TPeripherals::BuildWorkLines(lines, TPeripherals::LastR(), std::atomic<bool>{false});
  const std::uint64_t text = TPeripherals::ListText(lines).size();
  EXPECT_GE(written, 2 * text);
  EXPECT_LT(written, 2 * text + 65536);
}

// Every name the run could pick is planted, as plain files on a RAM disk and as links to a
// precious file on a fixed drive: the visits, which also run after a stop, delete the run's own
// name on both, never follow a link and touch no other name.
TEST_F(PeripheralsFiles, TheVisitsReplaceOrDeleteTheRunsOwnNameOnly) {
  checkNothingLeft = false;
  drives = AimDrivesAt(dir, "f=f:ramdisk");
  const fs::path fixed = dir.path() / "c", ramdisk = dir.path() / "f";
  victim = dir.path() / "victim";
  linkFolder = fixed;
  fileFolder = ramdisk;
  platform::WriteWholeFile(victim.string(), "precious");
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "running");
    InjectFault("TPeripherals", &PlantEveryName, FaultSite::Unprotected);
    TestHalted.store(stopped);
    const auto subWorkers = TSubP::Created();
    RunOnePass<TPeripherals>();
    ASSERT_EQ(planted.size(), 10000u);
    const std::string own = planted[TPeripherals::LastR()];
    for (const fs::path& root : {fixed, ramdisk}) {
      EXPECT_EQ(CountTemp(root), 9999) << root;
      EXPECT_FALSE(fs::exists(fs::symlink_status(root / own))) << root;
    }
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    EXPECT_GE(TSubP::Created() - subWorkers, 9);  // a sub-worker on the letters, stopped or not
    EXPECT_EQ(host.Changes().size(), 1u);         // the stopped run scores -1 and changes nothing
    EXPECT_EQ(LastReportedResult(1) == -1.0, stopped);
    for (const fs::path& root : {fixed, ramdisk})
      for (const auto& e : fs::directory_iterator(root)) fs::remove(e.path());
  }
}

}  // namespace
