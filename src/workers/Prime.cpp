/*
 * Times a remainder sieve: Run marks 2..Top as candidates, clears every number that some smaller i
 * divides by testing each remainder, and stores a score from the elapsed ticks.
 */
#include "workers/Prime.h"

#include "platform/Time.h"
#include "workers/Protected.h"
#include "workers/TestState.h"

namespace {

void SetAll(volatile std::uint8_t (&flags)[TPrime::Top + 1]) {
  for (int k = 2; k <= TPrime::Top; ++k) flags[k] = 1;
}

// Step 5: the remainder loops. noinline keeps the division a division by a run-time divisor.
__attribute__((noinline)) std::int64_t Divide(volatile std::uint8_t (&flags)[TPrime::Top + 1],
                                              const std::atomic<bool>& halted) {
  std::int64_t operations = 0;
  // Operations counts the remainders taken: Top - i for each i when not halted. Once halted, every
  // remaining i takes a single test and stops.
  for (std::int32_t i = 2; i <= TPrime::Top; ++i) {
    std::int32_t j = i + 1;
    for (; j <= TPrime::Top; ++j) {
      if (j % i == 0) flags[j] = 0;
      if (halted.load(std::memory_order_relaxed)) {
        // Counts the test just made before leaving the loop.
        ++j;
        break;
      }
    }
    operations += j - (i + 1);
  }
  return operations;
}

}  // namespace

std::int64_t TPrime::Sieve(volatile std::uint8_t (&flags)[Top + 1], const std::atomic<bool>& halted) {
  SetAll(flags);
  return Divide(flags, halted);
}

void TPrime::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TPrime::Run() {
  RequestRandomPriority();
  // Volatile, so every store into the array is kept even though nothing reads it afterwards.
  volatile std::uint8_t flags[Top + 1];
  SetAll(flags);
  // Stays -1 unless the protected part reaches its own store.
  ResultCell(Step).store(-1.0);
  workers::ProtectedPart(*this, [&] {
    RunInjectedFault(TakeInjectedFault(ClassName(), FaultSite::ProtectedPart));
    const std::uint32_t start = platform::GetTickCount();
    (void)Divide(flags, TestHalted);
    const std::uint32_t end = platform::GetTickCount();
    const std::uint32_t elapsed = end - start;
    ResultCell(Step).store(ComputeScore(NominalCount, std::int64_t(elapsed) * 10000));
  });
  ReportScore(Step);
}
