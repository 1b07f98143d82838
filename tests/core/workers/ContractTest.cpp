#include <atomic>
#include <clocale>
#include <functional>
#include <thread>

#include "WorkerFixture.h"
#include "core/platform/Faults.h"
#include "core/platform/Threads.h"
#include "core/platform/Time.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/Cache.h"
#include "core/workers/Contract.h"
#include "core/workers/WorkerPosts.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Memory.h"
#include "core/workers/Peripherals.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/Random.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"
#include "core/workers/Whetstone.h"

namespace {

TEST(ComputeScore, IsWorkOverTenTimesTheMilliseconds) {
  TestHalted.store(false);
  EXPECT_NEAR(ComputeScore(1172700, 5000000), 234.54, 1e-9);
  EXPECT_NEAR(ComputeScore(1172700, 100 * 10000), 1172.7, 1e-9);
  EXPECT_NEAR(ComputeScore(7994001, 3 * 10000), 266466.7, 0.05);
}

TEST(ComputeScore, ZeroCountsAsOneTick) {
  TestHalted.store(false);
  EXPECT_EQ(ComputeScore(3600000, 0), ComputeScore(3600000, 10000));
  EXPECT_NEAR(ComputeScore(3600000, 0), 360000.0, 1e-6);
}

TEST(ComputeScore, IsMinusOneWhileHalted) {
  TestHalted.store(true);
  EXPECT_EQ(ComputeScore(1172700, 5000000), -1.0);
  EXPECT_EQ(ComputeScore(1172700, 0), -1.0);
  TestHalted.store(false);
}

TEST(FormatScore, TwoDecimalsRoundedHalfAway) {
  EXPECT_EQ(FormatScore(234.54), "234.54");
  EXPECT_EQ(FormatScore(1172.7), "1172.70");
  EXPECT_EQ(FormatScore(0.0), "0.00");
  EXPECT_EQ(FormatScore(0.125), "0.13");
  EXPECT_EQ(FormatScore(0.004), "0.00");
  EXPECT_EQ(FormatScore(-0.004), "0.00");
  EXPECT_EQ(FormatScore(-1.0), "-1.00");
  EXPECT_EQ(FormatScore(-123.456), "-123.46");
  EXPECT_EQ(FormatScore(12345678.9), "12345678.90");
}

TEST(FormatScore, UsesTheLocaleDecimalSeparator) {
  // DecimalSeparator reads the environment's locale once; only when a comma locale exists here
  // can the comma be seen, so check what the platform answers and that the text follows it.
  const std::string separator = platform::DecimalSeparator();
  EXPECT_EQ(FormatScore(1.5), "1" + separator + "50");
}

TEST(Random, SequenceOfTheGenerator) {
  SetRandomSeed(1);
  EXPECT_EQ(RandomBelow(10000), 313u);
  EXPECT_EQ(RandomBelow(10000), 8610u);
  EXPECT_EQ(RandomBelow(200), 40u);
  SetRandomSeed(0);
  EXPECT_EQ(RandomBelow(1000), 0u);  // seed 1 after the step: 1 * 1000 >> 32
  for (int i = 0; i < 1000; ++i) EXPECT_LT(RandomBelow(7), 7u);
}

TEST(TestTable, SixTestsInStepOrder) {
  const char* classes[] = {"TPeripherals", "TCache", "TQuickSort", "TWhetstone", "TFibonacci", "TPrime"};
  const char* fields[] = {"peMips", "cMips", "qMips", "wMips", "fMips", "pMips"};
  const char* labels[] = {"Label13", "Label11", "Label3", "Label5", "Label7", "Label9"};
  ASSERT_EQ(WindowTests().size(), 6u);
  for (int step = 1; step <= 6; ++step) {
    const TestEntry& t = TestOfStep(step);
    EXPECT_EQ(&t, &WindowTests()[std::size_t(step - 1)]);
    EXPECT_EQ(t.step, step);
    EXPECT_STREQ(t.workerClass, classes[step - 1]);
    EXPECT_STREQ(t.field, fields[step - 1]);
    EXPECT_STREQ(t.labelName, labels[step - 1]);
    EXPECT_NE(t.create, nullptr);
  }
  EXPECT_STREQ(TestOfStep(1).consoleLine, " -外围设备测试    ");
  EXPECT_STREQ(TestOfStep(2).consoleLine, " -缓存测试  ");
  EXPECT_STREQ(TestOfStep(6).consoleLine, " -模块性测试");
  // Each caption names the part of the processor its test loads: Whetstone is floating-point
  // work, Fibonacci integer work.
  EXPECT_STREQ(TestOfStep(4).label, "浮点运算:");
  EXPECT_STREQ(TestOfStep(4).consoleLine, " -浮点运算测试  ");
  EXPECT_STREQ(TestOfStep(5).label, "整数运算:");
  EXPECT_STREQ(TestOfStep(5).consoleLine, " -整数运算测试  ");
  EXPECT_THROW(TestOfStep(0), std::out_of_range);
  EXPECT_THROW(TestOfStep(LastStep + 1), std::out_of_range);
}

TEST(TestTable, TestsBeyondTheSixFollowThemWithoutAWindowField) {
  const struct {
    int step;
    const char* name;
    const char* workerClass;
  } extras[] = {{MemoryStep, "memory", "TMemory"},
                {VectorStep, "vector", "TVector"},
                {GpuMemoryStep, "gpu-memory", "TGpuMemory"},
                {GpuComputeStep, "gpu-compute", "TGpuCompute"}};
  ASSERT_EQ(AllTests().size(), std::size_t(LastStep));
  for (const auto& extra : extras) {
    SCOPED_TRACE(extra.name);
    const TestEntry& t = TestOfStep(extra.step);
    EXPECT_EQ(t.step, extra.step);
    EXPECT_STREQ(t.name, extra.name);
    EXPECT_STREQ(t.workerClass, extra.workerClass);
    EXPECT_EQ(t.field, nullptr);
    EXPECT_EQ(t.monitorRow, 0);
    EXPECT_EQ(TestNamed(extra.name), &t);
    EXPECT_EQ(TestOfWorkerClass(extra.workerClass), &t);
  }
  EXPECT_EQ(TestNamed("prime"), &TestOfStep(6));
  EXPECT_EQ(TestNamed("memtest"), nullptr);
  EXPECT_EQ(TestOfWorkerClass("Timer"), nullptr);
}

// The orders the run and the window walk, read from the rows: peripherals start first, prime is
// asked to stop first, the window's monitor lists quick sort at the top and peripherals at the
// bottom; only the rows with a place are in an order.
TEST(TestTable, OrdersComeFromTheRows) {
  const auto steps = [](int TestEntry::*order) {
    std::vector<int> steps;
    for (const TestEntry* test : TestsInOrder(order)) steps.push_back(test->step);
    return steps;
  };
  EXPECT_EQ(steps(&TestEntry::startOrder),
            (std::vector<int>{1, 3, 4, 5, 2, 6, MemoryStep, VectorStep, GpuMemoryStep, GpuComputeStep}));
  EXPECT_EQ(steps(&TestEntry::stopOrder),
            (std::vector<int>{6, 1, 2, 3, 4, 5, MemoryStep, VectorStep, GpuMemoryStep, GpuComputeStep}));
  EXPECT_EQ(steps(&TestEntry::monitorRow), (std::vector<int>{3, 4, 5, 6, 2, 1}));
  std::vector<int> perCore, drives, watched, oneChain;
  for (const TestEntry& test : AllTests()) {
    if (test.perCore) perCore.push_back(test.step);
    if (test.oneChain) oneChain.push_back(test.step);
    if (test.writesToDrives) drives.push_back(test.step);
    if (test.repaintWatched) watched.push_back(test.step);
    EXPECT_NE(std::string(test.help), "") << test.name;
  }
  EXPECT_EQ(perCore, (std::vector<int>{3, 4, 5, 6, VectorStep})) << "the tests that load the processor alone";
  EXPECT_EQ(drives, (std::vector<int>{1, 2}));
  EXPECT_EQ(watched, (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(oneChain, (std::vector<int>{GpuMemoryStep, GpuComputeStep})) << "a device serves one thread";
}

// ---- ReportScore through a fake host ---------------------------------------------------------

class Report : public WorkerTest {};

TEST_F(Report, WritesTheScoreAndLowersTheCount) {
  RunningThreads.store(1);
  ResultCell(3).store(1172.7);
  ReportScore(3);
  EXPECT_EQ(host.Field(3), "1172.70");
  EXPECT_EQ(RunningThreads.load(), 0);
}

TEST_F(Report, SameTextAgainGetsPlusOne) {
  RunningThreads.store(2);
  ResultCell(3).store(1172.7);
  ReportScore(3);
  ResultCell(3).store(1172.704);
  ReportScore(3);
  EXPECT_EQ(host.Field(3), "1173.70");
  ASSERT_EQ(host.Changes().size(), 2u);
  EXPECT_EQ(RunningThreads.load(), 0);
}

TEST_F(Report, SkippedWhenHaltedButStillCounted) {
  RunningThreads.store(1);
  host.SetField(6, "12.00");
  TestHalted.store(true);
  ResultCell(6).store(-1.0);
  ReportScore(6);
  EXPECT_EQ(host.Field(6), "12.00");
  EXPECT_TRUE(host.Changes().empty());
  EXPECT_EQ(RunningThreads.load(), 0);
}

TEST_F(Report, CountGoesDownAfterTheChangeHandler) {
  // The change handler runs inside the report, before the decrement.
  RunningThreads.store(1);
  int seen = -1;
  host.onChange = [&](int) { seen = RunningThreads.load(); };
  ResultCell(2).store(5.0);
  ReportScore(2);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(RunningThreads.load(), 0);
}

// ---- the thread ------------------------------------------------------------------------------

class Probe : public TThread {
 public:
  const char* ClassName() const override { return "TProbe"; }
  std::uint16_t control = 0;
  std::uint32_t mxcsr = 0;
  int priority = 99;
  std::atomic<bool> done{false};

 protected:
  void Execute() override {
    control = platform::X87ControlWord();
    mxcsr = platform::Mxcsr();
    priority = platform::GetThreadPriority(platform::GetCurrentThread());
    done.store(true);
  }
};

TEST(Thread, StartsWithTheWorkersEnvironmentAndReleasesItself) {
  std::weak_ptr<Probe> weak;
  std::uint16_t control;
  std::uint32_t mxcsr;
  int priority;
  {
    auto probe = TThread::Create<Probe>();
    weak = probe;
    ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(10)));
    ASSERT_TRUE(probe->done.load());
    control = probe->control;
    mxcsr = probe->mxcsr;
    priority = probe->priority;
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(control & ~0x40, 0x1332);  // bit 6 is reserved and reads 1
  // MXCSR: invalid (bit 7), divide-by-zero (bit 9) and overflow (bit 10) unmasked, the rest masked.
  EXPECT_EQ(mxcsr & 0x1F80, 0x1F80u & ~(0x80u | 0x200u | 0x400u));
  EXPECT_EQ(priority, platform::THREAD_PRIORITY_NORMAL);
}

// Passes one after another take the same slot of the board again, so the host, which reads the
// board up to the highest slot ever taken, reads only as many slots as workers lived at once,
// however long the run.
TEST(Thread, APassTakesTheLowestFreeSlotOfTheBoard) {
  const int first = workers::ClaimSlot("TPrime", workers::Progress::Pass);
  ASSERT_GE(first, 0);
  workers::ReleaseUnstartedSlot(first);
  const int second = workers::ClaimSlot("TPrime", workers::Progress::Pass);
  workers::ReleaseUnstartedSlot(second);
  EXPECT_EQ(second, first);
}

TEST(Thread, NewThreadsStartAtNormalPriority) {
  // A thread created by a thread of raised or lowered priority still starts at normal.
  std::thread([] {
    platform::SetThreadPriority(platform::GetCurrentThread(), platform::THREAD_PRIORITY_LOWEST);
    auto probe = TThread::Create<Probe>();
    ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(10)));
    EXPECT_EQ(probe->priority, platform::THREAD_PRIORITY_NORMAL);
  }).join();
}

class Priority : public WorkerTest {};

// The priority the last draw of the generator asked for: RandomBelow(200) mod 14 + 6.
int PriorityOfLastDraw() { return int((std::uint64_t(RandomSeed()) * 200 >> 32) % 14 + 6); }

TEST_F(Priority, OnlyTheTestModeDrawsAndAsks) {
  const struct {
    const char* mode;
    bool draws;
  } cases[] = {{"", false},          {"Warming", false}, {"Troubleshooting, test: 6", false},
               {"test", false},      {"Test ", false},   {"Test", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SetTestMode(c.mode);
    std::thread([&] {
      platform::ResetThreadPriority();
      constexpr std::uint32_t kUntouched = 0xFFFFFFFFu;  // never a time of day in milliseconds
      SetRandomSeed(kUntouched);
      RequestRandomPriority();
      EXPECT_EQ(RandomSeed() != kUntouched, c.draws);
      if (!c.draws) {
        EXPECT_EQ(platform::GetThreadPriority(platform::GetCurrentThread()), platform::THREAD_PRIORITY_NORMAL);
      }
    }).join();
  }
}

// The platform grants time-critical (and refuses 6..14 and 16..19); raising a thread's priority
// needs the privilege to do so, which an ordinary account lacks.
TEST_F(Priority, InTheTestModeARunIsTimeCriticalExactlyWhenItDraws15) {
  SetTestMode("Test");
  bool privileged = false;
  std::thread([&] {
    privileged = platform::SetThreadPriority(platform::GetCurrentThread(), platform::THREAD_PRIORITY_TIME_CRITICAL);
    platform::ResetThreadPriority();
    if (!privileged) return;
    // Draws until both kinds have come up; a new millisecond is a new seed.
    bool sawFifteen = false, sawOther = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(sawFifteen && sawOther) && std::chrono::steady_clock::now() < deadline) {
      platform::ResetThreadPriority();
      RequestRandomPriority();
      const bool fifteen = PriorityOfLastDraw() == platform::THREAD_PRIORITY_TIME_CRITICAL;
      (fifteen ? sawFifteen : sawOther) = true;
      EXPECT_EQ(platform::GetThreadPriority(platform::GetCurrentThread()),
                fifteen ? platform::THREAD_PRIORITY_TIME_CRITICAL : platform::THREAD_PRIORITY_NORMAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sawFifteen && sawOther);
    platform::ResetThreadPriority();
  }).join();
  if (!privileged) GTEST_SKIP() << "this account may not raise a thread's priority";
}

}  // namespace

namespace {

class Table : public WorkerTest {};

TEST_F(Table, CreateStartsAWorkerOfTheTestsClass) {
  TestHalted.store(true);  // short passes: every worker leaves at its first poll
  for (int step = 1; step <= 6; ++step) {
    if (step == 4) continue;  // the Whetstone pass never polls; it is covered by its own tests
    RunningThreads.fetch_add(1);
    const std::shared_ptr<TThread> worker = TestOfStep(step).create({});
    ASSERT_NE(worker, nullptr);
    EXPECT_STREQ(worker->ClassName(), TestOfStep(step).workerClass);
  }
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
  EXPECT_TRUE(host.Changes().empty());
}

// ---- Every worker's score for a pass of known length

// The pass clock of the tests: the first reading is the pass's start, every later one lies
// the pass's length after it.
std::atomic<int> passClockReadings{0};
constexpr std::int64_t kPassStartNs = 7'000'000'000'000;
constexpr std::int64_t kPassMs = 500;
std::int64_t FakePassClock() {
  return passClockReadings++ == 0 ? kPassStartNs : kPassStartNs + kPassMs * 1'000'000;
}

class WorkerScore : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    SetPassClock(FakePassClock);
  }
  void TearDown() override {
    SetPassClock(nullptr);
    WorkerTest::TearDown();
  }

  // Runs one pass of the worker that start creates and gives its result cell.
  double ScoreOfOnePass(const std::function<void()>& start, int step) {
    passClockReadings = 0;
    RunningThreads.fetch_add(1);
    start();
    EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(120)));
    return LastReportedResult(step);
  }
};

// With a pass of 500 ms, each score is its formula: N / (10 x T) for the workers with a
// nominal operation count N, 200000 / T for Whetstone (I = 10, II = 200), the MiB written and
// read per second for the memory pass (eleven sweeps of its 2 MiB block here) and the GFLOP/s
// of its fused multiply-adds for the vector pass.
TEST_F(WorkerScore, EveryWorkersScoreIsItsFormulaOfThePassTime) {
  const struct {
    const char* worker;
    int step;
    std::function<void()> start;
    double expected;
  } cases[] = {
      {"TPeripherals", 1, [] { TThread::Create<TPeripherals>(); }, 3200000.0 / (10 * kPassMs)},
      {"TCache", 2, [] { TThread::Create<TCache>(); }, 8640000.0 / (10 * kPassMs)},
      {"TQuickSort", 3, [] { TThread::Create<TQuickSort>(); }, 1172700.0 / (10 * kPassMs)},
      {"TWhetstone", 4, [] { TThread::Create<TWhetstone>(); }, 200000.0 / kPassMs},
      {"TFibonacci", 5, [] { TThread::Create<TFibonacci>(); }, 3600000.0 / (10 * kPassMs)},
      {"TPrime", 6, [] { TThread::Create<TPrime>(); }, 7994001.0 / (10 * kPassMs)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worker);
    EXPECT_NEAR(ScoreOfOnePass(c.start, c.step), c.expected, c.expected * 1e-9);
  }

  std::vector<int> cpus = platform::AllowedCpus();
  cpus.resize(2, cpus.front());
  const auto set = std::make_shared<MemoryWorkingSet>(4 * memtest::MiB, cpus, false);
  EXPECT_NEAR(ScoreOfOnePass([&] { TThread::Create<TMemory>(set, 0, 0); }, MemoryStep),
              22.0 / (kPassMs / 1000.0), 1e-9)
      << "TMemory";

  const std::uint64_t before = TVector::FusedMultiplyAdds();
  const double vector = ScoreOfOnePass([] { TThread::Create<TVector>(vectest::Isa::Scalar, false); }, VectorStep);
  const double fusedMultiplyAdds = double(TVector::FusedMultiplyAdds() - before);
  EXPECT_GT(fusedMultiplyAdds, 0);
  EXPECT_NEAR(vector, 2 * fusedMultiplyAdds / 1e9 / (kPassMs / 1000.0), 1e-9) << "TVector";
}

}  // namespace
