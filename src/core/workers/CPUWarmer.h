#pragma once
// TCPUWarmer: the heat-load worker: a tight loop of string comparisons and counting
// at high priority until TestHalted; then RunningThreads - 1.

#include <cstdint>
#include <functional>
#include <string>

#include "core/workers/Contract.h"

class TCPUWarmer : public TThread {
 public:
  TCPUWarmer() = default;
  const char* ClassName() const override { return "TCPUWarmer"; }
  workers::Progress Watched() const override { return workers::Progress::Loop; }

  // Step 4 of the run, for a given limit: while halted is false, one step of sum and dir.
  // visit, when given, sees sum after every step (for tests; the run passes none).
  static void Warm(std::int32_t limit, const std::atomic<bool>& halted,
                   const std::function<void(std::int32_t)>* visit = nullptr);

  // The closed form of the heat load's sum after steps steps for a limit: it counts up from 0 to
  // limit, then swings down to 1 - limit and up to limit again, a period of 4 * limit - 2 steps.
  static std::int32_t SumAfter(std::int64_t steps, std::int32_t limit);
  // Steps between two checks of the sum against SumAfter while checking is on.
  static constexpr std::int64_t CheckEvery = std::int64_t(1) << 22;
  // Steps between two marks of progress (the host's sign that the loop is not stuck).
  static constexpr std::int64_t ProgressEvery = std::int64_t(1) << 18;

 protected:
  void Execute() override;

 private:
  void Run();
};
