#include "core/platform/Memory.h"

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

namespace platform {

namespace {

constexpr int WorkerArenas = 2;
// The C library's own starting threshold, kept fixed: a fixed value turns off its raising.
constexpr int LargeBlockBytes = 128 * 1024;

}  // namespace

void PrepareAllocatorForWorkerThreads() {
  static const bool prepared = [] {
    // A refusal leaves the library's defaults: more memory, nothing wrong.
    (void)::mallopt(M_ARENA_MAX, WorkerArenas);
    (void)::mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
    return true;
  }();
  (void)prepared;
}

std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t sizePages = 0;
  std::uint64_t residentPages = 0;
  if (!(statm >> sizePages >> residentPages)) return 0;
  return residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

namespace {

double CpuSecondsOf(clockid_t clock) {
  timespec used{};
  (void)::clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

}  // namespace

double CurrentThreadCpuSeconds() { return CpuSecondsOf(CLOCK_THREAD_CPUTIME_ID); }

double ProcessCpuSeconds() { return CpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace platform
