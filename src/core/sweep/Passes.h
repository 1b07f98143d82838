#pragma once
// One pass of a kernel on one CPU: the thread that runs it pinned there, the recovery point
// around it, the bounded wait for it, and the seams that the triage's tests use (a CPU-number
// source, a wrong result injected on chosen CPUs).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/platform/Faults.h"
#include "core/sweep/Kernels.h"

namespace sweep {

// What a pass came to: its check, or a hardware fault or an error instead of a result.
struct PassOutcome {
  Check check;
  std::optional<platform::FaultRecord> hardwareFault;  // described by the caller's thread
  std::string error;                                   // an exception of the kernel, or a CPU it could not be pinned to
  bool pinned = true;                                  // false: the pass did not run (error says why)
  // The wait for the pass ended before the pass did (its time was up, or stop came): its thread
  // is left to end on its own, and what it did counts for nothing.
  bool abandoned = false;
  bool Failed() const { return check.Wrong() || hardwareFault || !error.empty(); }
};

// Runs one pass; the sweep and the triage take theirs from one of these.
using PassRunner = std::function<PassOutcome(const Kernel& kernel, std::uint64_t seed, const PassContext& context)>;
// The work of one pass, on the pass's thread: what it computed, checked.
using PassBody = std::function<Check(const PassContext& context)>;

// How a pass thread gets to its CPU and learns where it runs: the platform's own by default.
struct Pinning {
  bool (*pin)(int cpu) = nullptr;  // nullptr: platform::SetThreadAffinity
  int (*currentCpu)() = nullptr;   // nullptr: platform::GetCurrentProcessorNumber
  // Whether a pass on a CPU gets a wrong result injected (the flip of ResultCheck.h): the seam
  // of the triage's tests. Called on the pass's thread with the CPU it found itself on.
  std::function<bool(int cpu)> injectWrongResult;
};

// The module name of a sweep pass, for the fault-injection seam (FaultInjection.h) and reports.
inline constexpr const char* SweepModule = "TSweep";

// How long the sweep waits for one pass of a kernel before it gives the pass up.
inline constexpr std::chrono::seconds PassTimeLimit{10};

// Runs body on a new thread pinned to context.cpu, with an alternate signal stack and the
// workers' floating-point environment, under a recovery point (where a fault injected for
// SweepModule runs first), and waits until it ends, deadline passes or stop (when given) is set;
// a pass still running then is abandoned. A thread that cannot be started or pinned, or finds
// itself on another CPU, runs nothing and says so in error with pinned false (an error of the
// environment, never a wrong result).
PassOutcome RunPinned(PassBody body, const PassContext& context, const Pinning& pinning,
                      std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop = nullptr);

// The real runner: each kernel's pass through RunPinned, within passLimit and until stop.
PassRunner PinnedRunner(Pinning pinning = {}, const std::atomic<bool>* stop = nullptr,
                        std::chrono::milliseconds passLimit = PassTimeLimit);

}  // namespace sweep
