#pragma once
// CPUs that a seam makes up for the passes and replays of the sweep and of a wrong result's
// confirmation: a pass thread "pinned" to any CPU below 64 sees that CPU as its own (70 and up
// are refused), and a wrong result is injected into the passes on the CPUs that wrongOn names.

#include <functional>
#include <utility>

#include "core/sweep/Passes.h"

namespace madeup {

inline thread_local int pinnedTo = -1;
inline bool Pin(int cpu) { return cpu < 64 && (pinnedTo = cpu, true); }
inline int PinnedCpu() { return pinnedTo; }

inline sweep::Pinning Cpus(std::function<bool(int cpu)> wrongOn = nullptr) {
  return {&Pin, &PinnedCpu, std::move(wrongOn)};
}

}  // namespace madeup
