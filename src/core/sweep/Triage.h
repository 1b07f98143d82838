#pragma once
// Confirmation before the verdict: a failing pass replayed with its seed on the CPU where it
// failed and on another CPU, and what the counts say about the core.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/sweep/Passes.h"

namespace sweep {

// How a failing pass is confirmed: replays on each CPU, within a time budget.
inline constexpr int ReplaysPerCpu = 3;
inline constexpr std::chrono::seconds ReplayBudget{5};

enum class Classification {
  ThisCore,      // wrong at every replay on its CPU, never on the other
  Intermittent,  // wrong at some replays on its CPU (or only the first time), never on the other
  NotThisCore,   // wrong on the other CPU too: the memory path, or the program
  Unconfirmed,   // no replay on another CPU (none to use, stopped, or out of time)
};

struct Replays {
  int cpu = -1;  // -1: none ran
  int runs = 0;
  int wrong = 0;  // of runs, the passes that failed (a wrong result or a fault)
};

struct Triage {
  Replays failing, other;
  Classification classification = Classification::Unconfirmed;
  bool stopped = false;  // stop came before every replay had run
};

// One replay of the failing pass on context.cpu, given up at deadline.
using Replay = std::function<PassOutcome(const PassContext& context, std::chrono::steady_clock::time_point deadline)>;

// Replays the failing pass ReplaysPerCpu times on failingCpu and on otherCpu (-1: none), in
// turns, until done, stop is set or budget has passed, and classifies the counts. The other CPU's
// replays give the partner CPU of a pass across cores as the failing one. A replay given up
// (abandoned) counts as not run.
Triage Confirm(const Replay& replay, int failingCpu, int otherCpu, const std::atomic<bool>& stop,
               std::chrono::milliseconds budget = ReplayBudget);
// Confirm for a sweep kernel's pass with seed, each replay through runner.
Triage Confirm(const Kernel& kernel, std::uint64_t seed, int failingCpu, int otherCpu, const PassRunner& runner,
               const std::atomic<bool>& stop, std::chrono::milliseconds budget = ReplayBudget);

Classification Classify(const Replays& failing, const Replays& other);
// "this core computes wrong", "intermittent on CPU 3", "not this core (memory path, or the
// program)", "not confirmed on another CPU".
std::string ClassificationText(Classification classification, int failingCpu);
// "CPU 3: wrong 3 of 3, CPU 0: 0 of 3 → this core computes wrong"
std::string TriageLine(const Triage& triage);
const char* ClassificationName(Classification classification);  // "this-core", "intermittent", ...
nlohmann::json ToJson(const Triage& triage);

}  // namespace sweep
