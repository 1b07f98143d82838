#include "core/platform/Memory.h"

#include <windows.h>

#include <psapi.h>

namespace platform {

// Windows gives the threads of a process one heap, whose low-fragmentation front end serves the
// passes' blocks from the same buckets whichever thread asks: there are no per-thread arenas to
// bound, and nothing to prepare.
void PrepareAllocatorForWorkerThreads() {}

std::uint64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

double CurrentThreadCpuSeconds() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!::GetThreadTimes(::GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) * 1e-7;  // counts of 100 ns
}

}  // namespace platform
