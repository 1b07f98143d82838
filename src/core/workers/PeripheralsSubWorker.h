#pragma once
// TSubP: the peripherals test's short-lived sub-worker: one randomly chosen device
// operation, absorbed; restores the error mode and lowers RunningThreads exactly once.

#include <atomic>
#include <cstdint>

#include "core/workers/Contract.h"

class TSubP : public TThread {
 public:
  static constexpr const char* Letters2 = "bcdefghijklmnopqrstuvwxyz";

  TSubP();  // counts the sub-workers created
  const char* ClassName() const override { return "TSubP"; }
  // A device operation may take long by nature (a tray that closes): not watched.
  workers::Progress Watched() const override { return workers::Progress::None; }

  // Sub-workers created in this process so far, and the selector each of the last one drew.
  static std::int64_t Created();
  static int LastSelector();

  // The device operation of a selector (0..6), unprotected (the run absorbs its exceptions).
  static void Operation(int sel);

 protected:
  void Execute() override;

 private:
  void Run();
};
