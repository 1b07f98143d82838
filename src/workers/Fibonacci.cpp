/*
 * Times chains of nested calls: Run makes up to Chains calls of FibonacciStep(1, 1, 1, 40), each
 * recursing 40 levels, and stores a score from the elapsed ticks. The deepest level of every chain
 * records its arguments in process-wide atomics, which the static getters read for tests.
 */
#include "workers/Fibonacci.h"

#include <atomic>

#include "platform/Time.h"
#include "workers/Protected.h"
#include "workers/TestState.h"

namespace {
// Written only at the deepest of the 40 levels (once per chain): plain loads and stores, no lock.
std::atomic<std::int32_t> deepestA{0};
std::atomic<std::int32_t> deepestB{0};
std::atomic<std::int64_t> deepestReached{0};
std::atomic<std::int64_t> lastRunChains{0};
}  // namespace

__attribute__((noinline, noclone)) void TFibonacci::FibonacciStep(std::int32_t a, std::int32_t b,
                                                                  std::int32_t depth,
                                                                  std::int32_t limit) {
  if (depth < limit) {
    FibonacciStep(b, a + b, depth + 1, limit);
    // Keeps the call a call: no tail jump, no loop, no removal although nothing reads a result.
    asm volatile("");
  } else {
    // At depth 40 the arguments are F(40) = 102334155 and F(41) = 165580141, both within int32.
    deepestA.store(a, std::memory_order_relaxed);
    deepestB.store(b, std::memory_order_relaxed);
    deepestReached.store(deepestReached.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
}

std::int32_t TFibonacci::DeepestA() { return deepestA.load(); }
std::int32_t TFibonacci::DeepestB() { return deepestB.load(); }
std::int64_t TFibonacci::DeepestReached() { return deepestReached.load(); }
void TFibonacci::ResetDeepest() {
  deepestA.store(0);
  deepestB.store(0);
  deepestReached.store(0);
}
std::int64_t TFibonacci::LastRunChains() { return lastRunChains.load(); }

void TFibonacci::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TFibonacci::Run() {
  // Stays -1 unless the protected part reaches its own store.
  ResultCell(Step).store(-1.0);
  RequestRandomPriority();
  workers::ProtectedPart(*this, [&] {
    RunInjectedFault(TakeInjectedFault(ClassName(), FaultSite::ProtectedPart));
    const std::uint32_t start = platform::GetTickCount();
    std::int32_t n = Chains;
    std::int64_t chains = 0;
    // A do-while, so one chain runs even if TestHalted is already set; halting is checked only
    // between chains.
    do {
      FibonacciStep(1, 1, 1, 40);
      ++chains;
      if (TestHalted.load(std::memory_order_relaxed)) break;
      n = n - 1;
    } while (n != 0);
    const std::uint32_t end = platform::GetTickCount();
    lastRunChains.store(chains);
    // Unsigned subtraction keeps elapsed correct across a wrap of the tick counter.
    const std::uint32_t elapsed = end - start;
    ResultCell(Step).store(ComputeScore(NominalCount, std::int64_t(elapsed) * 10000));
  });
  ReportScore(Step);
}
