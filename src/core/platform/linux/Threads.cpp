/*
 * Maps Windows-style thread calls onto Linux: a thread handle is the kernel thread id, priorities
 * are nice values set per thread through the PriorityStep table, and WakeEvent is an eventfd
 * counter that Post raises and Wait or Clear empties. The error mode is only stored and returned
 * here.
 */
#include "core/platform/Threads.h"

#include "core/platform/common/Threads.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace platform {

using namespace common;

namespace {

std::atomic<unsigned> errorMode{0};

int NiceOf(pid_t tid) {
  // getpriority can rightly return -1, so errno is cleared first and a failure is told apart by
  // it; a failure reads as nice 0.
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
  // 1000 exceeds any nice difference, so the first step always wins the first comparison; on ties
  // the earlier step is kept, and an empty table gives THREAD_PRIORITY_NORMAL.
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

WakeEvent::WakeEvent() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeEvent::~WakeEvent() { (void)::close(int(handle_)); }

void WakeEvent::Post() const noexcept {
  const std::uint64_t one = 1;
  (void)!::write(int(handle_), &one, sizeof one);  // a full counter is a post all the same
}

bool WakeEvent::Wait(std::chrono::milliseconds timeout) const {
  pollfd event{int(handle_), POLLIN, 0};
  // A negative timeout is clamped to 0, since poll would wait forever on it.
  const int ready = ::poll(&event, 1, int(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
  if (ready <= 0) return false;
  // The read resets the counter to zero, so several posts before one Wait wake it once.
  Clear();
  return true;
}

void WakeEvent::Clear() const {
  std::uint64_t posts = 0;
  (void)!::read(int(handle_), &posts, sizeof posts);
}

}  // namespace platform
