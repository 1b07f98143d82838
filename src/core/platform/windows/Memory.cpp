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

namespace {

// Kernel and user time of a GetThreadTimes/GetProcessTimes answer, in seconds (0 on failure).
double CpuSecondsOf(BOOL answered, const FILETIME& kernel, const FILETIME& user) {
  if (!answered) return 0.0;
  const auto ticks = [](const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) * 1e-7;  // counts of 100 ns
}

}  // namespace

double CurrentThreadCpuSeconds() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  return CpuSecondsOf(::GetThreadTimes(::GetCurrentThread(), &creation, &exit, &kernel, &user), kernel, user);
}

double ProcessCpuSeconds() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  return CpuSecondsOf(::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user), kernel, user);
}

}  // namespace platform
