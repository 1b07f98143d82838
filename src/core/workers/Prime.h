#pragma once
// TPrime: trial division of the numbers up to 4000 (step 6, field pMips).

#include <atomic>
#include <cstdint>

#include "core/workers/Contract.h"

class TPrime : public TThread {
 public:
  static constexpr std::int32_t NominalCount = 7994001;  // 3998 x 3999 / 2
  static constexpr int Step = 6;
  static constexpr int Top = 4000;

  TPrime() = default;
  const char* ClassName() const override { return "TPrime"; }

  // Steps 2 and 5 of the run: sets the flags 2..4000 true, then for i = 2..4000, j = i+1..4000:
  // if j mod i = 0 (a hardware division) flag j := false; then leaves the inner loop when halted
  // is true. Returns the number of remainder operations done. flags[0] and flags[1] are unused.
  static std::int64_t Sieve(volatile std::uint8_t (&flags)[Top + 1], const std::atomic<bool>& halted);

  // The checked result of a whole sieve: throws WrongResultError unless the flags 2..4000 mark
  // exactly the 550 primes up to 4000 (their count and the checksum of the flag array).
  static void CheckFlags(const volatile std::uint8_t (&flags)[Top + 1]);

  // A whole pass's sieve and its check on the calling thread, for the confirmation of a wrong
  // result: true when the flags are wrong again.
  static bool ReplayPass();

 protected:
  void Execute() override;

 private:
  void Run();
};
