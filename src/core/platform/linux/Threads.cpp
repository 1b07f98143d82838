#include "core/platform/Threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

std::atomic<unsigned> errorMode{0};

struct Mapping {
  int priority;
  int offset;  // from the process's nice value at start
};
// Ordered by distance from normal, so that a tie of clamped nice values reads as the priority
// nearest to normal.
constexpr Mapping kMappings[] = {
    {THREAD_PRIORITY_NORMAL, 0},         {THREAD_PRIORITY_ABOVE_NORMAL, -2},
    {THREAD_PRIORITY_BELOW_NORMAL, 2},   {THREAD_PRIORITY_HIGHEST, -5},
    {THREAD_PRIORITY_LOWEST, 5},         {THREAD_PRIORITY_TIME_CRITICAL, -20},
    {THREAD_PRIORITY_IDLE, 39},  // from any start (-20 at least) clamped to 19, the lowest there is
};

int NiceOf(pid_t tid) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return errno == 0 ? nice : 0;
}

// The nice value of the process when the library was loaded (the main thread's).
const int processNice = NiceOf(static_cast<pid_t>(::getpid()));

int NiceOfMapping(const Mapping& m) { return std::clamp(processNice + m.offset, -20, 19); }

}  // namespace

ThreadHandle GetCurrentThread() { return static_cast<ThreadHandle>(::syscall(SYS_gettid)); }

int NiceOfPriority(int priority) {
  for (const Mapping& m : kMappings)
    if (m.priority == priority) return NiceOfMapping(m);
  return processNice;
}

int ProcessNice() { return processNice; }

bool SetThreadPriority(ThreadHandle thread, int priority) {
  for (const Mapping& m : kMappings)
    if (m.priority == priority)
      return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), NiceOfMapping(m)) == 0;
  return false;
}

int GetThreadPriority(ThreadHandle thread) {
  const int nice = NiceOf(thread);
  int best = THREAD_PRIORITY_NORMAL;
  int distance = 1000;
  for (const Mapping& m : kMappings) {
    const int d = std::abs(NiceOfMapping(m) - nice);
    if (d < distance) {
      distance = d;
      best = m.priority;
    }
  }
  return best;
}

void ResetThreadPriority() {
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThread()), processNice);
}

unsigned SetErrorMode(unsigned mode) { return errorMode.exchange(mode); }

unsigned GetErrorMode() { return errorMode.load(); }

}  // namespace platform
