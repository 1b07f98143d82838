/*
 * Tests the peripherals worker: its work lines, roots that are broken, remote or full of planted
 * names, how many sub-workers a pass starts against the running-thread count, and which device
 * requests each sub-worker selector makes.
 */
#include "PlantedNames.h"
#include "WorkerFixture.h"
#include "core/platform/Devices.h"
#include "core/platform/Threads.h"
#include "core/workers/Peripherals.h"
#include "core/workers/PeripheralsSubWorker.h"
#include "core/workers/TempFileName.h"

namespace fs = std::filesystem;

namespace {

TEST(PeripheralsLines, Content) {
  std::atomic<bool> halted{false};
  std::vector<std::string> lines;
  TPeripherals::BuildWorkLines(lines, 1234, halted);
  ASSERT_EQ(lines.size(), 100034u);
  // For r = 1234 the first line is 1 ^ 1234 = 1235, then the byte (1 + 1234) % 256 = 211, then the
  // alphabet.
  EXPECT_EQ(lines[0], std::to_string(1 ^ 1234) + char((1 + 1234) % 256) + "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(TPeripherals::BaseName(1234), workers::TempFileName(1234));
  const std::string text = TPeripherals::ListText(lines);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_GT(text.size(), 3000000u);
  // With the halt flag already set, building stops before adding any line.
  halted.store(true);
  lines.clear();
  TPeripherals::BuildWorkLines(lines, 1234, halted);
  EXPECT_TRUE(lines.empty());
}

class Peripherals : public WorkerTest {};

TEST_F(Peripherals, AnUnwritableFixedRootIsAbsorbed) {
  const std::string missing = (dir.path() / "gone" / "e").string();
  // Two extra fixed roots, one under a directory that does not exist and one that is a plain file;
  // the pass must still score above zero with no fault and no halt.
  setenv("KELVARA_DRIVES",
         (drives + ";e=" + missing + ":fixed;g=" + (dir.path() / "file").string() + ":fixed").c_str(), 1);
  platform::WriteWholeFile((dir.path() / "file").string(), "");  // a root that is a plain file
  RunOnePass<TPeripherals>();
  EXPECT_TRUE(host.FaultCalls().empty());
  EXPECT_FALSE(TestHalted.load());
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(1)), 0.0);
}

TEST_F(Peripherals, ARemoteRootIsNeverLookedAt) {
  // Every name the run could pick lies in the remote root; a look would find and delete one.
  drives = AimDrivesAt(dir, "f=f:remote");
  const fs::path remote = dir.path() / "f";
  // Only plain files are planted, so finding all 10000 afterwards shows none was deleted.
  linkFolder.clear();
  fileFolder = remote;
  InjectFault("TPeripherals", &PlantEveryName, FaultSite::Unprotected);
  checkNothingLeft = false;
  RunOnePass<TPeripherals>();
  EXPECT_EQ(CountTemp(remote), 10000);
  ASSERT_EQ(host.Changes().size(), 1u);
  fs::remove_all(remote);
}

TEST_F(Peripherals, NoSubWorkerAtTenRunningThreads) {
  // Nine plus the worker itself make ten, so the pass must start no sub-worker and leave the count
  // at nine.
  RunningThreads.store(9);  // nine others, and the peripherals worker itself
  const auto before = TSubP::Created();
  RunOnePass<TPeripherals>();
  EXPECT_EQ(TSubP::Created(), before);
  EXPECT_EQ(RunningThreads.load(), 9);
  RunningThreads.store(0);
}

TEST_F(Peripherals, SubWorkersWhileFewerThanTenRun) {
  const auto before = TSubP::Created();
  RunOnePass<TPeripherals>();
  const auto made = TSubP::Created() - before;
  // Between 9 and 26 sub-workers, and the running count is back to 0 once the pass ends.
  EXPECT_GE(made, 9);
  EXPECT_LE(made, 26);
  EXPECT_EQ(RunningThreads.load(), 0);
}

class SubP : public WorkerTest {};

TEST_F(SubP, AfterTheStopOnlyRestoresTheModeAndLowersTheCount) {
  // SetErrorMode returns the previous mode, so the restoring call below returning 0 shows the
  // sub-worker put back the 0 set here.
  const unsigned mode = platform::SetErrorMode(0);
  TestHalted.store(true);
  RunningThreads.store(1);
  TThread::Create<TSubP>();
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(10)));
  EXPECT_EQ(TSubP::LastSelector(), 6);
  EXPECT_EQ(platform::SetErrorMode(mode), 0u);
  EXPECT_EQ(RunningThreads.load(), 0);
}

// Records what the sub-worker asks of the devices; it has one optical drive and one sound card.
struct FakeDevices : platform::DeviceSet {
  std::atomic<int> trays{0}, listings{0};
  // The comma operator counts the call, then returns 0.
  std::uint32_t CloseFirstTray() override { return ++trays, 0; }
  std::string PcmListing() override { return ++listings, "00-00: Fake : Fake : playback 1\n"; }
};

TEST_F(SubP, EachSelectorMakesItsOwnDeviceRequests) {
  AimDrivesAt(dir, "d=d:cdrom");
  FakeDevices devices;
  platform::UseDevices(&devices);
  const struct {
    int sel, trays, listings;
  } cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 1}, {5, 0, 0}, {6, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sel);
    devices.trays = devices.listings = 0;
    EXPECT_NO_THROW(TSubP::Operation(c.sel));
    EXPECT_EQ(devices.trays, c.trays);
    EXPECT_EQ(devices.listings, c.listings);
  }
  // Unhooks the fake before it goes out of scope.
  platform::UseDevices(nullptr);
}

}  // namespace
