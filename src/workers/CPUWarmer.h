#pragma once
// TCPUWarmer: the heat-load worker: a tight loop of string comparisons and counting
// at high priority until TestHalted; then RunningThreads - 1.

#include <cstdint>
#include <functional>
#include <string>

#include "workers/Contract.h"

class TCPUWarmer : public TThread {
 public:
  TCPUWarmer() = default;
  const char* ClassName() const override { return "TCPUWarmer"; }

  // Step 4 of the run, for a given limit: while halted is false, one step of sum and dir.
  // visit, when given, sees sum after every step (for tests; the run passes none).
  static void Warm(std::int32_t limit, const std::atomic<bool>& halted,
                   const std::function<void(std::int32_t)>* visit = nullptr);

 protected:
  void Execute() override;

 private:
  void Run();
};
