// The confirmation of a failing pass and the sweep around it, on CPUs that a seam makes up
// (MadeUpCpus.h), with a wrong result injected into the passes of chosen CPUs through the
// workers' seam; and the same confirmation of a test's wrong result. The kernels and the tests'
// replays themselves are the real ones.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/run/WrongResultTriage.h"
#include "core/sweep/Sweep.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/TestTable.h"
#include "support/MadeUpCpus.h"

namespace sweep {
namespace {

// A runner whose passes go wrong where faulty says, on CPUs numbered as the test likes.
PassRunner MadeUpCpus(std::function<bool(int cpu)> faulty) { return PinnedRunner(madeup::Cpus(std::move(faulty))); }

const Kernel& Crc() { return *KernelNamed("integer"); }

TEST(SweepTriage, TheCountsClassifyTheCore) {
  const struct {
    Replays failing, other;
    Classification expected;
  } cases[] = {
      {{3, 3, 3}, {0, 3, 0}, Classification::ThisCore},     {{3, 3, 1}, {0, 3, 0}, Classification::Intermittent},
      {{3, 3, 0}, {0, 3, 0}, Classification::Intermittent},  // wrong once, never again
      {{3, 3, 3}, {0, 3, 3}, Classification::NotThisCore},  {{3, 3, 0}, {0, 3, 1}, Classification::NotThisCore},
      {{3, 3, 3}, {}, Classification::Unconfirmed},  // no other CPU
  };
  for (const auto& c : cases) EXPECT_EQ(Classify(c.failing, c.other), c.expected) << c.failing.wrong << c.other.wrong;
}

TEST(SweepTriage, AFaultOnOneCpuOnlyIsThatCore) {
  const std::atomic<bool> stop{false};
  const Triage triage = Confirm(Crc(), 42, 3, 0, MadeUpCpus([](int cpu) { return cpu == 3; }), stop);
  EXPECT_EQ(triage.classification, Classification::ThisCore);
  EXPECT_EQ(TriageLine(triage), "CPU 3: wrong 3 of 3, CPU 0: wrong 0 of 3 → this core computes wrong");
}

TEST(SweepTriage, AFaultOnEveryCpuIsNotTheCore) {
  const std::atomic<bool> stop{false};
  const Triage triage = Confirm(Crc(), 42, 3, 0, MadeUpCpus([](int) { return true; }), stop);
  EXPECT_EQ(triage.classification, Classification::NotThisCore);
  EXPECT_EQ(TriageLine(triage),
            "CPU 3: wrong 3 of 3, CPU 0: wrong 3 of 3 → not this core (memory path, or the program)");
}

TEST(SweepTriage, AFaultOnceInThreeIsIntermittent) {
  const std::atomic<bool> stop{false};
  std::atomic<int> passesOnThree{0};
  const Triage triage =
      Confirm(Crc(), 42, 3, 0, MadeUpCpus([&](int cpu) { return cpu == 3 && passesOnThree++ % 3 == 1; }), stop);
  EXPECT_EQ(triage.classification, Classification::Intermittent);
  EXPECT_EQ(triage.failing.wrong, 1);
  EXPECT_EQ(TriageLine(triage), "CPU 3: wrong 1 of 3, CPU 0: wrong 0 of 3 → intermittent on CPU 3");
}

TEST(SweepTriage, AStopEndsTheReplaysAtOnce) {
  const std::atomic<bool> stop{true};
  const Triage triage = Confirm(Crc(), 42, 3, 0, MadeUpCpus([](int) { return true; }), stop);
  EXPECT_TRUE(triage.stopped);
  EXPECT_EQ(triage.failing.runs + triage.other.runs, 0);
  EXPECT_EQ(triage.classification, Classification::Unconfirmed);
}

// A whole sweep over made-up CPUs 0, 3 and 5 with CPU 3 computing wrong: one finding per kernel on
// CPU 3, each confirmed as that core, with the seed that replays it.
TEST(SweepRun, NamesTheCoreThatComputesWrongAndKeepsTheSeed) {
  Plan plan;
  plan.cpus = {{0, 0, 0}, {3, 0, 3}, {5, 0, 5}};
  plan.kernels = KernelsOf("integer,mul128");
  plan.duration = std::chrono::milliseconds(0);  // one round
  plan.firstSeed = 99;
  const std::atomic<bool> stop{false};
  std::vector<Finding> told;
  const Result result = RunSweep(plan, {}, MadeUpCpus([](int cpu) { return cpu == 3; }), stop, nullptr,
                                 [&](const Finding& f) { told.push_back(f); });
  EXPECT_EQ(result.rounds, 1u);
  EXPECT_EQ(result.passes, 6u);
  ASSERT_EQ(result.findings.size(), 2u);
  EXPECT_EQ(told.size(), 2u);
  for (const Finding& f : result.findings) {
    EXPECT_EQ(f.cpu, 3);
    EXPECT_TRUE(f.WrongResult());
    EXPECT_EQ(f.check.DifferingBits(), 1u);
    EXPECT_EQ(f.triage.classification, Classification::ThisCore);
    EXPECT_EQ(f.triage.other.cpu, 5);  // the next CPU of the plan
  }
  EXPECT_EQ(result.findings[0].seed, PassSeed(99, 2));  // CPU 3's first pass is the third
  EXPECT_EQ(SuspectLine(result), "Suspect cores: CPU 3 (computes wrong)");
  const nlohmann::json json = ToJson(plan, result);
  EXPECT_EQ(json["findings"][0]["differing_bits"], "0x0000000000000001");
  EXPECT_EQ(json["findings"][0]["triage"]["classification"], "this-core");
  EXPECT_EQ(json["cpus"][1]["failed"], 2);
}

TEST(SweepRun, AReplayRunsEachKernelOnceWithItsSeed) {
  Plan plan;
  plan.cpus = {{2, 0, 2}};
  plan.kernels = KernelsOf("integer,mul128");
  plan.replaySeed = 0x1234;
  std::mutex mutex;
  std::set<std::uint64_t> seeds;
  const PassRunner inner = MadeUpCpus(nullptr);
  const PassRunner recording = [&](const Kernel& kernel, std::uint64_t seed, const PassContext& context) {
    const std::lock_guard lock(mutex);
    seeds.insert(seed);
    return inner(kernel, seed, context);
  };
  const std::atomic<bool> stop{false};
  const Result result = RunSweep(plan, {}, recording, stop);
  EXPECT_EQ(result.passes, 2u);
  EXPECT_EQ(seeds, std::set<std::uint64_t>{0x1234});
  EXPECT_FALSE(result.AnyFailure());
  EXPECT_EQ(SuspectLine(result), "Suspect cores: none");
}

TEST(SweepRun, ACpuThatCannotBePinnedIsNamedAndNotBlamed) {
  Plan plan;
  plan.cpus = {{1, 0, 1}, {70, 0, 70}};  // the made-up pinning refuses 70
  plan.kernels = KernelsOf("integer");
  plan.duration = std::chrono::milliseconds(0);
  const std::atomic<bool> stop{false};
  const Result result = RunSweep(plan, {}, MadeUpCpus(nullptr), stop);
  EXPECT_EQ(result.passes, 1u);
  ASSERT_EQ(result.notPinned.size(), 1u);
  EXPECT_EQ(result.notPinned[0], "cannot pin a thread to CPU 70");
  EXPECT_FALSE(result.AnyFailure());
}

// A kernel's pass that never returns does not hold the round: it is given up after its time as a
// finding of its own, the kernel is left out on that CPU, and the sweep goes on.
TEST(SweepRun, APassThatHangsIsGivenUpAsAFindingAndTheSweepGoesOn) {
  static std::atomic<bool> release{false};
  InjectFault(SweepModule, [] {
    while (!release.load()) std::this_thread::yield();
  });
  Plan plan;
  plan.cpus = {{1, 0, 1}, {2, 0, 2}};
  plan.kernels = KernelsOf("integer,mul128");
  plan.duration = std::chrono::milliseconds(0);
  const std::atomic<bool> stop{false};
  const Result result = RunSweep(plan, {}, PinnedRunner(madeup::Cpus(), &stop, std::chrono::seconds(2)), stop);
  release = true;
  EXPECT_EQ(result.passes, 4u);
  ASSERT_EQ(result.findings.size(), 1u);
  const Finding& hung = result.findings[0];
  EXPECT_EQ(hung.kernel, "integer");
  EXPECT_EQ(hung.cpu, 1);
  EXPECT_TRUE(hung.hung);
  EXPECT_EQ(ToJson(plan, result)["findings"][0]["kind"], "hung");
  EXPECT_NE(FindingLine(hung).find("hung: "), std::string::npos) << FindingLine(hung);
}

// A stop while a pass hangs ends the wait for it at once (well within the pass's 10 s); the pass
// counts for nothing.
TEST(SweepRun, AStopEndsTheWaitForAHangingPass) {
  static std::atomic<bool> started{false}, release{false};
  InjectFault(SweepModule, [] {
    started = true;
    while (!release.load()) std::this_thread::yield();
  });
  Plan plan;
  plan.cpus = {{1, 0, 1}};
  plan.kernels = KernelsOf("integer");
  plan.duration = std::chrono::milliseconds(0);
  std::atomic<bool> stop{false};
  std::thread stopper([&stop] {
    while (!started.load()) std::this_thread::yield();
    stop = true;
  });
  const Result result = RunSweep(plan, {}, PinnedRunner(madeup::Cpus(), &stop), stop);
  stopper.join();
  release = true;
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.passes, 0u);
  EXPECT_TRUE(result.findings.empty());
}

TEST(SweepRun, AFindingLineNamesKernelCpuSeedValuesAndBits) {
  Finding f;
  f.kernel = "aes";
  f.cpu = 3;
  f.seed = 0x2a;
  f.check = {4096, 1, 0x10, 0x90};
  EXPECT_EQ(FindingLine(f),
            "aes on CPU 3, seed 0x000000000000002a: expected 0x0000000000000010, actual "
            "0x0000000000000090, bits 7 differ (1 of 4096 values wrong)");
}

// ---- A test's wrong result: its row's replay of a pass, confirmed the sweep's way

// One pass of a test's replay, pinned to a made-up CPU where a wrong result is injected or not.
PassOutcome ReplayOnce(const TestEntry& test, std::uint64_t seed, bool inject) {
  const auto body = [&test, seed](const PassContext&) {
    Check check;
    check.compared = 1;
    check.wrong = test.replay({}, seed) ? 1 : 0;
    return check;
  };
  return RunPinned(body, {2, 2}, madeup::Cpus([inject](int) { return inject; }),
                   std::chrono::steady_clock::time_point::max());
}

// Every test with known answers but the memory test replays a pass, and its replay checks the
// pass as the test does: right as computed, wrong once a wrong result is injected.
TEST(TestReplay, EachReplayChecksItsPassAgainstTheKnownAnswer) {
  std::set<std::string> replayed;
  for (const TestEntry& test : AllTests()) {
    if (!test.replay) continue;
    SCOPED_TRACE(test.name);
    replayed.insert(test.name);
    const std::uint64_t seed = 417;  // the cache test's r, the vector test's seed
    const PassOutcome right = ReplayOnce(test, seed, false), wrong = ReplayOnce(test, seed, true);
    ASSERT_TRUE(right.error.empty() && !right.hardwareFault) << right.error;
    EXPECT_FALSE(right.Failed());
    EXPECT_TRUE(wrong.check.Wrong());
  }
  EXPECT_EQ(replayed, (std::set<std::string>{"cache", "quicksort", "whetstone", "fibonacci", "prime", "vector"}));
}

bool PrimeReplay(std::uint64_t seed) { return TestNamed("prime")->replay({}, seed); }

// A confirmation of a wrong result posted from made-up CPU 3, with CPU 0 beside it.
class WrongResultTriageTest : public testing::Test {
 protected:
  void TearDown() override { run::SetReplayPinning({}); }

  void Start(std::function<bool(int cpu)> wrongOn, std::function<bool(std::uint64_t)> replay = &PrimeReplay) {
    run::SetReplayPinning(madeup::Cpus(std::move(wrongOn)));
    over_ = false;
    triage_.emplace(std::move(replay), 0, 3, 0, [this] {
      const std::lock_guard lock(mutex_);
      over_ = true;
      ended_.notify_all();
    });
  }

  // Waits until the confirmation is over.
  Triage Result() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return over_; });
    return *triage_->Result();
  }

  std::optional<run::WrongResultTriage> triage_;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
};

TEST_F(WrongResultTriageTest, AWrongResultOnOneCpuOnlyIsThatCoreAndOnEveryCpuIsNot) {
  Start([](int cpu) { return cpu == 3; });
  EXPECT_EQ(TriageLine(Result()), "CPU 3: wrong 3 of 3, CPU 0: wrong 0 of 3 → this core computes wrong");
  Start([](int) { return true; });
  const Triage every = Result();
  EXPECT_EQ(every.classification, Classification::NotThisCore);
  EXPECT_EQ(every.other.wrong, 3);
}

// A replay that never ends does not hold the confirmation: Stop gives it up at once, and what
// did not run is not counted.
TEST_F(WrongResultTriageTest, StopGivesUpAReplayThatHangs) {
  static std::atomic<bool> started{false}, release{false};
  Start(nullptr, [](std::uint64_t) {
    started = true;
    while (!release.load()) std::this_thread::yield();
    return true;
  });
  while (!started.load()) std::this_thread::yield();
  triage_->Stop();
  const Triage result = Result();
  release = true;  // the replay given up ends on its own
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.failing.runs + result.other.runs, 0);
  EXPECT_EQ(result.classification, Classification::Unconfirmed);
}

// Out of budget, a replay that hangs is given up and counted as not run.
TEST(SweepTriage, AReplayThatHangsPastTheBudgetCountsAsNotRun) {
  static std::atomic<bool> release{false};
  const std::atomic<bool> stop{false};
  const PassBody hangs = [](const PassContext&) {
    while (!release.load()) std::this_thread::yield();
    return Check{};
  };
  const Triage triage = Confirm(
      [&](const PassContext& context, std::chrono::steady_clock::time_point deadline) {
        return RunPinned(hangs, context, madeup::Cpus(), deadline);
      },
      3, 0, stop, std::chrono::milliseconds(50));
  release = true;
  EXPECT_FALSE(triage.stopped);
  EXPECT_EQ(triage.failing.runs + triage.other.runs, 0);
  EXPECT_EQ(triage.classification, Classification::Unconfirmed);
}

}  // namespace
}  // namespace sweep
