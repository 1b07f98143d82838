#include <thread>

#include "WorkerFixture.h"
#include "platform/Time.h"
#include "workers/Fibonacci.h"
#include "workers/Prime.h"

namespace {

TEST(FibonacciStep, FortyInvocationsReachTheDeepestValues) {
  TFibonacci::ResetDeepest();
  TFibonacci::FibonacciStep(1, 1, 1, 40);
  EXPECT_EQ(TFibonacci::DeepestA(), 102334155);
  EXPECT_EQ(TFibonacci::DeepestB(), 165580141);
  EXPECT_EQ(TFibonacci::DeepestReached(), 1);
}

class Fibonacci : public WorkerTest {};

TEST_F(Fibonacci, OnePassMakesAllChains) {
  TFibonacci::ResetDeepest();
  RunOnePass<TFibonacci>();
  EXPECT_EQ(TFibonacci::LastRunChains(), 600000);
  EXPECT_EQ(TFibonacci::DeepestReached(), 600000);  // 24 000 000 invocations
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(5)), 0.0);
}

TEST_F(Fibonacci, AStopAfterKChainsHasMadeFortyTimesKInvocations) {
  TFibonacci::ResetDeepest();
  Start<TFibonacci>();
  platform::Sleep(5);
  TestHalted.store(true);
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
  const std::int64_t k = TFibonacci::LastRunChains();
  EXPECT_GE(k, 1);
  EXPECT_LT(k, 600000);
  EXPECT_EQ(TFibonacci::DeepestReached(), k);  // every chain went all 40 levels deep
  EXPECT_EQ(ResultCell(5).load(), -1.0);
  EXPECT_TRUE(host.Changes().empty());
}

TEST_F(Fibonacci, StoppedBeforeTheStartMakesOneChain) {
  TFibonacci::ResetDeepest();
  TestHalted.store(true);
  RunOnePass<TFibonacci>();
  EXPECT_EQ(TFibonacci::LastRunChains(), 1);
  EXPECT_EQ(TFibonacci::DeepestReached(), 1);  // 40 invocations
  EXPECT_EQ(ResultCell(5).load(), -1.0);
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
  EXPECT_EQ(ResultCell(6).load(), -1.0);
  EXPECT_TRUE(host.Changes().empty());
}

}  // namespace
