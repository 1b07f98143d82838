#include <thread>

#include "WorkerFixture.h"
#include "core/platform/Time.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Prime.h"

namespace {

TEST(FibonacciChains, OneChainIsFortyInvocationsReachingTheDeepestValues) {
  const std::atomic<bool> running{false};
  const std::atomic<bool> halted{true};
  for (const auto* flag : {&running, &halted}) {
    const TFibonacci::ChainCount count = TFibonacci::CountChains(1, *flag);
    EXPECT_EQ(count.chains, 1);
    EXPECT_EQ(count.invocations, 40);
    EXPECT_EQ(count.deepestA, 102334155);
    EXPECT_EQ(count.deepestB, 165580141);
  }
  // Stopped before the start, a whole pass still makes its first chain and no other.
  EXPECT_EQ(TFibonacci::CountChains(TFibonacci::Chains, halted).invocations, 40);
}

TEST(FibonacciChains, AStopAfterKChainsHasMadeFortyTimesKInvocations) {
  std::atomic<bool> halted{false};
  TFibonacci::ChainCount count;
  std::thread loop([&] { count = TFibonacci::CountChains(TFibonacci::Chains, halted); });
  platform::Sleep(5);
  halted.store(true);
  loop.join();
  EXPECT_GE(count.chains, 1);
  EXPECT_LT(count.chains, TFibonacci::Chains);
  EXPECT_EQ(count.invocations, 40 * count.chains);
}

class Fibonacci : public WorkerTest {};

TEST_F(Fibonacci, OnePassMakesAllChains) {
  RunOnePass<TFibonacci>();
  EXPECT_EQ(TFibonacci::LastRunChains(), 600000);  // 24 000 000 invocations
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(5)), 0.0);
}

TEST_F(Fibonacci, AStopEndsThePassBetweenChainsAndScoresMinusOne) {
  Start<TFibonacci>();
  platform::Sleep(5);
  TestHalted.store(true);
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
  const std::int64_t k = TFibonacci::LastRunChains();
  EXPECT_GE(k, 1);
  EXPECT_LT(k, 600000);
  EXPECT_EQ(LastReportedResult(5), -1.0);
  EXPECT_TRUE(host.Changes().empty());
}

TEST_F(Fibonacci, StoppedBeforeTheStartMakesOneChain) {
  TestHalted.store(true);
  RunOnePass<TFibonacci>();
  EXPECT_EQ(TFibonacci::LastRunChains(), 1);
  EXPECT_EQ(LastReportedResult(5), -1.0);
}

TEST(PrimeSieve, FlagsAfterAFullRun) {
  volatile std::uint8_t flags[TPrime::Top + 1];
  std::atomic<bool> halted{false};
  EXPECT_EQ(TPrime::Sieve(flags, halted), 7994001);
  EXPECT_TRUE(flags[2]);
  EXPECT_TRUE(flags[3]);
  EXPECT_TRUE(flags[5]);
  EXPECT_TRUE(flags[3989]);
  EXPECT_FALSE(flags[4]);
  EXPECT_FALSE(flags[3999]);
  EXPECT_FALSE(flags[4000]);
  int primes = 0;
  for (int k = 2; k <= TPrime::Top; ++k) primes += flags[k] ? 1 : 0;
  EXPECT_EQ(primes, 550);
}

TEST(PrimeSieve, AStopLeavesEveryOuterIterationOneTest) {
  volatile std::uint8_t flags[TPrime::Top + 1];
  std::atomic<bool> halted{true};
  // i = 2 .. 3999 each test j = i + 1 once; i = 4000 has no j.
  EXPECT_EQ(TPrime::Sieve(flags, halted), 3998);
  for (int k = 2; k <= TPrime::Top; ++k) EXPECT_TRUE(flags[k]) << k;  // i+1 mod i is never 0
}

class Prime : public WorkerTest {};

TEST_F(Prime, OnePassReportsItsScore) {
  RunOnePass<TPrime>();
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(6)), 0.0);
}

TEST_F(Prime, AStopReportsMinusOne) {
  TestHalted.store(true);
  RunOnePass<TPrime>();
  EXPECT_EQ(LastReportedResult(6), -1.0);
  EXPECT_TRUE(host.Changes().empty());
}

}  // namespace
