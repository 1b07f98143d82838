#include "core/workers/Fibonacci.h"

#include <atomic>

#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace {
std::atomic<std::int64_t> lastRunChains{0};
// What the counted step records; only CountChains runs it, on its caller's thread.
thread_local TFibonacci::ChainCount tally;
}  // namespace

// The deepest pair rides back in the return register, which the frames above pass on untouched,
// and is built at the bottom only: without [[likely]] the compiler built it in every frame,
// before the depth test, and a chain took a quarter longer. Aligned to a cache line: a chain runs
// through these few dozen bytes 40 times, and their speed otherwise depends on where the linker
// puts them (the same code across a line's end took a quarter longer as well).
template <bool Counted>
__attribute__((noinline, noclone, aligned(64))) std::uint64_t TFibonacci::FibonacciStep(std::int32_t a,
                                                                                        std::int32_t b,
                                                                                        std::int32_t depth,
                                                                                        std::int32_t limit) {
  if constexpr (Counted) ++tally.invocations;
  if (depth < limit) [[likely]] {
    const std::uint64_t deepest = FibonacciStep<Counted>(b, a + b, depth + 1, limit);
    // Keeps the call a call: no tail jump, no loop.
    asm volatile("");
    return deepest;
  }
  if constexpr (Counted) {
    tally.deepestA = a;
    tally.deepestB = b;
  }
  return Pair(a, b);
}

template <bool Counted>
std::int64_t TFibonacci::RunChains(std::int32_t n, const std::atomic<bool>& halted, ChainCheck& check) {
  std::int64_t chains = 0;
  do {
    const std::uint64_t deepest = FibonacciStep<Counted>(1, 1, 1, 40);
    if (deepest != DeepestPair) [[unlikely]] {
      if (check.wrong++ == 0) check.firstWrong = deepest;
    }
    ++chains;
    if (halted.load(std::memory_order_relaxed)) break;
    n = n - 1;
  } while (n != 0);
  return chains;
}

TFibonacci::ChainCount TFibonacci::CountChains(std::int32_t n, const std::atomic<bool>& halted) {
  tally = ChainCount{};
  ChainCheck check;
  const std::int64_t chains = RunChains<true>(n, halted, check);
  tally.chains = chains;
  return tally;
}

std::int64_t TFibonacci::LastRunChains() { return lastRunChains.load(); }

void TFibonacci::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TFibonacci::Run() {
  ResultCell(Step).store(-1.0);
  RequestRandomPriority();
  ChainCheck check;
  const bool ran = workers::ProtectedPart(*this, [&] {
    RunInjectedFault(TakeInjectedFault(ClassName(), FaultSite::ProtectedPart));
    const PassTimer timer;
    const std::int64_t chains = RunChains<false>(Chains, TestHalted, check);
    timer.StoreScore(Step, NominalCount);
    lastRunChains.store(chains);
  });
  if (ResultChecking() && ran) CheckChains(check);
  ReportScore(Step);
}

void TFibonacci::CheckChains(const ChainCheck& check) {
  workers::ExpectEqual("deepest pair (F40, F41) of a chain", DeepestPair, check.firstWrong, true);
}

bool TFibonacci::ReplayPass() {
  ChainCheck check;
  const std::atomic<bool> goOn{false};
  (void)RunChains<false>(Chains, goOn, check);
  return workers::WrongResultIn([&] { CheckChains(check); });
}
