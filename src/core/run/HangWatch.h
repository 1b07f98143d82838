#pragma once
// The hang watchdog: a worker of the current run that shows no progress for its hang time is a
// finding of its own (FaultKind::Hung). A test worker shows progress by ending its pass (and the
// memory test between its sweeps), a heat-load worker by marking it in its loop.

#include <chrono>
#include <optional>
#include <string>

struct HungWorker {
  std::string module;  // "TPrime"
  std::string text;    // "no pass for 62 s (its slowest pass so far took 0.9 s)"
};

// The default hang time of a worker class: the larger of a minute and 20 times the slowest pass
// of its test so far in this run. A first pass over a large working set is slow, and no healthy
// pass may look hung.
std::chrono::nanoseconds DefaultHangTime(const char* module);

// The first live worker that has shown no progress for hangTime (DefaultHangTime when none is
// given); none when every worker moves.
std::optional<HungWorker> FindHungWorker(std::optional<std::chrono::nanoseconds> hangTime = std::nullopt);
