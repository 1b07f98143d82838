#include "core/platform/Threads.h"

#include "core/platform/common/Threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace platform {

using namespace common;

namespace {

std::atomic<unsigned> errorMode{0};

int NiceOf(pid_t tid) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return errno == 0 ? nice : 0;
}

// The nice value of the process when the library was loaded (the main thread's).
const int processNice = NiceOf(static_cast<pid_t>(::getpid()));

}  // namespace

ThreadHandle GetCurrentThread() { return static_cast<ThreadHandle>(::syscall(SYS_gettid)); }

int ProcessNice() { return processNice; }

bool SetThreadPriority(ThreadHandle thread, int priority) {
  const PriorityStep* step = StepOf(priority);
  return step && ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), NiceOfStep(*step)) == 0;
}

int GetThreadPriority(ThreadHandle thread) {
  const int nice = NiceOf(thread);
  int best = THREAD_PRIORITY_NORMAL;
  int distance = 1000;
  for (const PriorityStep& step : kPrioritySteps) {
    const int d = std::abs(NiceOfStep(step) - nice);
    if (d < distance) {
      distance = d;
      best = step.priority;
    }
  }
  return best;
}

void ResetThreadPriority() {
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThread()), processNice);
}

unsigned SetErrorMode(unsigned mode) { return errorMode.exchange(mode); }

unsigned GetErrorMode() { return errorMode.load(); }

void StartDetachedThread(void (*entry)(void*), void* argument) { std::thread(entry, argument).detach(); }

}  // namespace platform
