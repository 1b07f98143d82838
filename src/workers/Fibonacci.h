#pragma once
// TFibonacci: 600000 chains of 40 nested calls (step 5, field fMips).

#include <cstdint>

#include "workers/Contract.h"

class TFibonacci : public TThread {
 public:
  static constexpr std::int32_t NominalCount = 3600000;
  static constexpr std::int32_t Chains = 600000;
  static constexpr int Step = 5;

  TFibonacci() = default;
  const char* ClassName() const override { return "TFibonacci"; }

  // FibonacciStep(a, b, depth, limit): if depth < limit, calls FibonacciStep(b, a + b, depth + 1,
  // limit); otherwise returns. A genuine call with its own frame at every level.
  static void FibonacciStep(std::int32_t a, std::int32_t b, std::int32_t depth, std::int32_t limit);

  // What the deepest invocation of the last chain received (for tests), process-wide.
  static std::int32_t DeepestA();
  static std::int32_t DeepestB();
  // Chains that reached their deepest level since the last reset, process-wide.
  static std::int64_t DeepestReached();
  static void ResetDeepest();

  // Top-level calls (chains) made by the last run that finished its loop, process-wide.
  static std::int64_t LastRunChains();

 protected:
  void Execute() override;

 private:
  void Run();
};
