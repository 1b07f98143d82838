#include <unistd.h>

#include <string_view>
#include <thread>

#include "WorkerFixture.h"
#include "core/workers/Cache.h"
#include "core/workers/Peripherals.h"
#include "core/workers/TempFileName.h"

namespace fs = std::filesystem;

namespace {

TEST(CacheLines, SplitAtCrLfOrCrLf) {
  EXPECT_EQ(TCache::SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(TCache::SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(TCache::SplitLines(std::string("x\0y\r\n", 5)), (std::vector<std::string>{std::string("x\0y", 3)}));
  EXPECT_TRUE(TCache::SplitLines("").empty());
}

// FNV-1a over bytes: a short fingerprint of a long string for a known-answer table.
std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

// Known answers from a second implementation of the steps. The strings are compared over their
// first 500 bytes, which do not depend on the filling of the first iteration.
TEST(CacheMix, LeavesTheKnownNumbersAndStrings) {
  const struct {
    std::int32_t r, a, b;
    std::uint32_t c, d;
    double X, Y;
    std::uint64_t S1, S2;
  } cases[] = {
      {0, 2339, 1238, 200u, 1594u, -1385.973878841181, -1274.2831228106984, 0xbeccabeba8a48c21ull, 0xec3ffca74095e9c4ull},
      {7, 654, 1668, 1433u, 1334u, -1413.2553267493945, -1106.0043039607585, 0x10d8976d74af1046ull, 0x0321463017814818ull},
      {538, -1657, -747, 208u, 2723u, -754.2713404453524, -604.3482984349744, 0x04eb6d364dcd3615ull, 0x96a986885b6f7012ull},
      {999, -1207, -1828, 1367u, 548u, -613.0227135934306, -1439.0586320576044, 0x5056302ad033b45aull, 0x08c49122e6e469d5ull},
  };
  const std::atomic<bool> running{false};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.r);
    const TCache::MixState m = TCache::Mix(k.r, running);
    EXPECT_EQ(m.a, k.a);
    EXPECT_EQ(m.b, k.b);
    EXPECT_EQ(m.c, k.c);
    EXPECT_EQ(m.d, k.d);
    EXPECT_DOUBLE_EQ(m.X, k.X);
    EXPECT_DOUBLE_EQ(m.Y, k.Y);
    ASSERT_EQ(m.S1.size(), 1235u);
    ASSERT_EQ(m.S2.size(), 2225u);
    EXPECT_EQ(Fingerprint(std::string_view(m.S1).substr(0, 500)), k.S1);
    EXPECT_EQ(Fingerprint(std::string_view(m.S2).substr(0, 500)), k.S2);
  }
  // Stopped: not one iteration, the starting values stay.
  const std::atomic<bool> halted{true};
  const TCache::MixState m = TCache::Mix(538, halted);
  EXPECT_EQ(m.a, 787);
  EXPECT_EQ(m.d, 7u);
  EXPECT_EQ(m.S1, "yjyj78jyw3g54g54ssr6s56");
  EXPECT_EQ(m.S2, "g5w4g5j7y");
}

TEST(CacheGrowth, ElevenRoundsGrowTheKnownStrings) {
  const struct {
    std::int32_t r;
    std::size_t sizeA, sizeB;
    std::uint64_t A, B;
  } cases[] = {
      {0, 324579, 525181, 0xc585f3ee0609836cull, 0x0e86a3d572f8af8eull},
      {538, 381887, 617908, 0x3b970c8886d8e25full, 0x0c1b465a15f0b681ull},
      {999, 399610, 646585, 0xdcb86dd03a49d7d4ull, 0xac3b4f59d6d58ef2ull},
  };
  const std::atomic<bool> running{false};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.r);
    const auto [A, B] = TCache::Grow(k.r, running);
    EXPECT_EQ(A.size(), k.sizeA);
    EXPECT_EQ(B.size(), k.sizeB);
    EXPECT_EQ(Fingerprint(A), k.A);
    EXPECT_EQ(Fingerprint(B), k.B);
  }
  const std::atomic<bool> halted{true};
  const auto [A, B] = TCache::Grow(0, halted);
  EXPECT_EQ(A, "78kyjh");
  EXPECT_EQ(B, std::string("NHYrfes\xA4" "FxgH/"));
}

class Cache : public WorkerTest {};

TEST_F(Cache, FileNames) {
  EXPECT_EQ(TCache::FirstFile(17), (dir.path() / "program" / workers::TempFileName(17)).string());
  EXPECT_EQ(TCache::SecondFile(17), (dir.path() / "c" / workers::TempFileName(17)).string());
}

// Chains, copies and programs that draw the same r at the same moment still have files of
// their own; the names keep the form that the sweep removes.
TEST_F(Cache, TheSameDrawOnTwoThreadsNamesTwoFiles) {
  std::string otherFirst, otherSecond, otherPeripheral;
  std::thread([&] {
    otherFirst = TCache::FirstFile(403);
    otherSecond = TCache::SecondFile(403);
    otherPeripheral = TPeripherals::BaseName(403);
  }).join();
  EXPECT_NE(TCache::FirstFile(403), otherFirst);
  EXPECT_NE(TCache::SecondFile(403), otherSecond);
  EXPECT_NE(TPeripherals::BaseName(403), otherPeripheral);
  for (const std::string& name : {TPeripherals::BaseName(403), otherPeripheral}) {
    EXPECT_TRUE(name.starts_with("KVT6_Temp_") && name.ends_with("_403.tmp")) << name;
    EXPECT_EQ(workers::TempFileProcess(name), ::getpid()) << name;
  }
  EXPECT_FALSE(workers::TempFileProcess("KVT6_Temp_403.tmp")) << "a name of an earlier version";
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

TEST_F(Cache, AStopEndsTheRunWithoutFileActivity) {
  TestHalted.store(true);
  RunOnePass<TCache>();
  EXPECT_EQ(LastReportedResult(2), -1.0);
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
