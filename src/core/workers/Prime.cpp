#include "core/workers/Prime.h"

#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace {

void SetAll(volatile std::uint8_t (&flags)[TPrime::Top + 1]) {
  for (int k = 2; k <= TPrime::Top; ++k) flags[k] = 1;
}

// Step 5: the remainder loops. noinline keeps the division a division by a run-time divisor.
__attribute__((noinline)) std::int64_t Divide(volatile std::uint8_t (&flags)[TPrime::Top + 1],
                                              const std::atomic<bool>& halted) {
  std::int64_t operations = 0;
  for (std::int32_t i = 2; i <= TPrime::Top; ++i) {
    std::int32_t j = i + 1;
    for (; j <= TPrime::Top; ++j) {
      if (j % i == 0) flags[j] = 0;
      if (halted.load(std::memory_order_relaxed)) {
        ++j;
        break;
      }
    }
    operations += j - (i + 1);
  }
  return operations;
}

// The known answer: the primes up to 4000 (550 of them), flagged by a sieve of Eratosthenes (not
// by trial division), and the checksum of flags[2..4000] taken 8 bytes at a time, the last word
// zero-padded; PrimeCheckTest derives both again the same way.
constexpr std::int64_t PrimesUpToTop = 550;
constexpr std::uint64_t PrimeFlagsChecksum = 0xc91c1bcec3659b64ull;

}  // namespace

void TPrime::CheckFlags(const volatile std::uint8_t (&flags)[Top + 1]) {
  std::int64_t count = 0;
  std::uint64_t sum = workers::ChecksumStart;
  for (int k = 2; k <= Top; k += 8) {
    std::uint64_t word = 0;
    for (int b = 0; b < 8 && k + b <= Top; ++b) {
      word |= std::uint64_t(flags[k + b]) << (8 * b);
      count += flags[k + b];
    }
    sum = workers::ChecksumAdd(sum, word);
  }
  workers::ExpectEqual("number of primes up to 4000", PrimesUpToTop, count);
  workers::ExpectEqual("prime flags checksum", PrimeFlagsChecksum, sum, true);
}

std::int64_t TPrime::Sieve(volatile std::uint8_t (&flags)[Top + 1], const std::atomic<bool>& halted) {
  SetAll(flags);
  return Divide(flags, halted);
}

bool TPrime::ReplayPass() {
  volatile std::uint8_t flags[Top + 1];
  const std::atomic<bool> goOn{false};
  (void)Sieve(flags, goOn);
  return workers::WrongResultIn([&] { CheckFlags(flags); });
}

void TPrime::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TPrime::Run() {
  RequestRandomPriority();
  volatile std::uint8_t flags[Top + 1];
  SetAll(flags);
  ResultCell(Step).store(-1.0);
  std::int64_t operations = 0;
  const bool ran = workers::ProtectedPart(*this, [&] {
    RunInjectedFault(TakeInjectedFault(ClassName(), FaultSite::ProtectedPart));
    const PassTimer timer;
    operations = Divide(flags, TestHalted);
    timer.StoreScore(Step, NominalCount);
  });
  // Only a sieve that ran to its end has the known answer.
  if (ResultChecking() && ran && operations == NominalCount) CheckFlags(flags);
  ReportScore(Step);
}
