#pragma once
// TFibonacci: 600000 chains of 40 nested calls (step 5, field fMips).

#include <atomic>
#include <cstdint>

#include "core/workers/Contract.h"

class TFibonacci : public TThread {
 public:
  static constexpr std::int32_t NominalCount = 3600000;
  static constexpr std::int32_t Chains = 600000;
  static constexpr int Step = 5;

  TFibonacci() = default;
  const char* ClassName() const override { return "TFibonacci"; }

  // What a counted loop of chains did.
  struct ChainCount {
    std::int64_t chains = 0;       // top-level calls
    std::int64_t invocations = 0;  // FibonacciStep invocations at all levels
    std::int32_t deepestA = 0;     // what the deepest invocation of the last chain received
    std::int32_t deepestB = 0;
  };
  // For tests: the pass's loop of chains (up to n, or up to a stop seen after a chain) on the
  // calling thread, with a step that counts its invocations. The worker runs the same loop and
  // step, compiled without the counting.
  static ChainCount CountChains(std::int32_t n, const std::atomic<bool>& halted);

  // Top-level calls (chains) made by the last run that finished its loop, process-wide.
  static std::int64_t LastRunChains();

  // The pair (a, b) the deepest invocation of a chain received, as one word: a in the high half.
  static constexpr std::uint64_t Pair(std::int32_t a, std::int32_t b) {
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
  }
  // What the deepest invocation of every chain receives: the 40th and 41st Fibonacci numbers
  // (F1 = F2 = 1; the chain starts at depth 1 with (F1, F2), so depth d holds (Fd, Fd+1)).
  static constexpr std::uint64_t DeepestPair = (std::uint64_t(102334155) << 32) | 165580141u;

  // What a run's loop of chains found wrong (checked results): the chains whose deepest pair was
  // not DeepestPair, and the first such pair.
  struct ChainCheck {
    std::int64_t wrong = 0;
    std::uint64_t firstWrong = DeepestPair;
  };

  // A whole pass's chains and their check on the calling thread, for the confirmation of a wrong
  // result: true when a chain's deepest pair is wrong again.
  static bool ReplayPass();

 protected:
  void Execute() override;

 private:
  // FibonacciStep(a, b, depth, limit): if depth < limit, calls FibonacciStep(b, a + b, depth + 1,
  // limit); otherwise returns. A genuine call with its own frame at every level. Returns the
  // deepest invocation's Pair(a, b).
  template <bool Counted>
  static std::uint64_t FibonacciStep(std::int32_t a, std::int32_t b, std::int32_t depth, std::int32_t limit);
  // FibonacciStep(1, 1, 1, 40) n times, leaving after a chain that sees halted; the chains made.
  // Every chain's deepest pair is compared with DeepestPair into check (between chains).
  template <bool Counted>
  static std::int64_t RunChains(std::int32_t n, const std::atomic<bool>& halted, ChainCheck& check);

  // Throws WrongResultError when a chain's deepest pair was not DeepestPair.
  static void CheckChains(const ChainCheck& check);

  void Run();
};
