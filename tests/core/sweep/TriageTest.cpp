// The confirmation of a failing pass and the sweep around it, on CPUs that a seam makes up: a
// pass thread "pinned" to a CPU sees that CPU as its own, and a wrong result is injected into
// the passes of chosen CPUs through the workers' seam. The kernels themselves are the real ones.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "core/sweep/Sweep.h"

namespace sweep {
namespace {

thread_local int pinnedTo = -1;
bool PinAnywhere(int cpu) { return cpu < 64 && (pinnedTo = cpu, true); }
int PinnedCpu() { return pinnedTo; }

// A runner whose passes go wrong where faulty says, on CPUs numbered as the test likes.
PassRunner MadeUpCpus(std::function<bool(int cpu)> faulty) {
  return PinnedRunner({&PinAnywhere, &PinnedCpu, std::move(faulty)});
}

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
  plan.cpus = {{1, 0, 1}, {70, 0, 70}};  // PinAnywhere refuses 70
  plan.kernels = KernelsOf("integer");
  plan.duration = std::chrono::milliseconds(0);
  const std::atomic<bool> stop{false};
  const Result result = RunSweep(plan, {}, MadeUpCpus(nullptr), stop);
  EXPECT_EQ(result.passes, 1u);
  ASSERT_EQ(result.notPinned.size(), 1u);
  EXPECT_EQ(result.notPinned[0], "cannot pin a thread to CPU 70");
  EXPECT_FALSE(result.AnyFailure());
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

}  // namespace
}  // namespace sweep
