#include "WorkerFixture.h"
#include "workers/Cache.h"

namespace fs = std::filesystem;

namespace {

TEST(CacheLines, SplitAtCrLfOrCrLf) {
  EXPECT_EQ(TCache::SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(TCache::SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(TCache::SplitLines(std::string("x\0y\r\n", 5)), (std::vector<std::string>{std::string("x\0y", 3)}));
  EXPECT_TRUE(TCache::SplitLines("").empty());
}

class Cache : public WorkerTest {};

TEST_F(Cache, FileNames) {
  EXPECT_EQ(TCache::FirstFile(17), (dir.path() / "program" / "KVT6_Temp_17.tmp").string());
  EXPECT_EQ(TCache::SecondFile(17), (dir.path() / "c" / "KVT6_Temp_17.tmp").string());
}

TEST_F(Cache, OnePassLeavesNoFileBehind) {
  RunOnePass<TCache>();
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(2)), 0.0);
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_EQ(CountTemp(dir.path() / "program"), 0);
  EXPECT_EQ(CountTemp(dir.path() / "c"), 0);
}

TEST_F(Cache, ExistingFilesAreReplacedAndLinksNotFollowed) {
  checkNothingLeft = false;
  const fs::path program = dir.path() / "program", root = dir.path() / "c";
  const fs::path victim = dir.path() / "victim";
  platform::WriteWholeFile(victim.string(), "precious");
  for (int r = 0; r < 1000; ++r) {
    const std::string name = "KVT6_Temp_" + std::to_string(r) + ".tmp";
    platform::WriteWholeFile((program / name).string(), "old");
    fs::create_symlink(victim, root / name);  // planted by "another user"
  }
  TCache::FileRoundTrip();
  EXPECT_EQ(CountTemp(program), 999);  // the one of this round trip was deleted before the write
  EXPECT_EQ(CountTemp(root), 999);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  for (const auto& e : fs::directory_iterator(program)) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(root)) fs::remove(e.path());
}

TEST_F(Cache, AnUnwritableRootIsIgnored) {
  // Drive c's root does not exist: the copy to F2 fails and the run goes on normally.
  setenv("KELVARA_DRIVES", ("c=" + (dir.path() / "missing" / "c").string() + ":fixed").c_str(), 1);
  RunOnePass<TCache>();
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_EQ(host.Changes().size(), 1u);
  EXPECT_EQ(CountTemp(dir.path() / "program"), 0);
}

TEST_F(Cache, WithoutDriveCTheSecondCopyIsLeftOut) {
  setenv("KELVARA_DRIVES", ("d=" + dir.Sub("d").string() + ":cdrom").c_str(), 1);
  EXPECT_EQ(TCache::SecondFile(3), "");
  RunOnePass<TCache>();
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_EQ(host.Changes().size(), 1u);
}

TEST_F(Cache, AnUnwritableProgramFolderUsesTheCacheFolder) {
  platform::OverrideProgramFolder((dir.path() / "no" / "program").string());
  EXPECT_EQ(TCache::FirstFile(5), (dir.path() / "cache" / "kelvara" / "KVT6_Temp_5.tmp").string());
  RunOnePass<TCache>();
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_EQ(host.Changes().size(), 1u);
  EXPECT_TRUE(fs::is_directory(dir.path() / "cache" / "kelvara"));
  EXPECT_EQ(CountTemp(dir.path() / "cache" / "kelvara"), 0);
}

TEST_F(Cache, AStopEndsTheRunWithoutFileActivity) {
  TestHalted.store(true);
  RunOnePass<TCache>();
  EXPECT_EQ(ResultCell(2).load(), -1.0);
  EXPECT_TRUE(host.Changes().empty());
}

TEST_F(Cache, MixStepAndStringGrowthRunWithTrapsOn) {
  // One MixStep and one StringGrowth on a worker-like thread: no fault with correct hardware.
  class Probe : public TCache {
   protected:
    void Execute() override {
      MixStep();
      StringGrowth();
      RunningThreads.fetch_sub(1);
    }
  };
  RunningThreads.store(1);
  TThread::Create<Probe>();
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(30)));
  EXPECT_TRUE(host.Faults().empty());
}

}  // namespace
