#pragma once
// Thread priorities and the process error mode.
//
// A Windows thread priority maps onto the thread's own nice value (setpriority on its thread
// id), counted from the nice value the process had at start: normal is that value itself,
// above normal 2 less, highest 5 less, time critical 20 less, below normal 2 more, lowest 5
// more, each clamped to the range -20..19, and idle always 19. So a program started under
// `nice -n 10` keeps its own normal and its steps above and below it. Only those seven values
// are accepted, as on Windows for a process of normal priority class; any other value is
// refused (false). A refusal of the kernel (raising a priority needs CAP_SYS_NICE) is also a
// false result, which callers ignore. Never a real-time policy.
//
// On Windows the seven priorities are the system's own (SetThreadPriority on the thread's id),
// and the nice value of the process at start stands for its priority class (idle 19, below
// normal 10, normal 0, above normal -5, high -10, real time -20), from which NiceOfPriority counts
// the same steps. The thread id is GetCurrentThreadId's, and SetErrorMode is the system's.

#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace platform {

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

using ThreadHandle = pid_t;  // the kernel's thread id

ThreadHandle GetCurrentThread();
// Sets the thread's nice value for a Windows priority; false when the value is not one of the
// seven or the kernel refuses.
bool SetThreadPriority(ThreadHandle thread, int priority);
// The Windows priority whose nice value is nearest to the thread's nice value; of priorities
// that clamping gave the same nice value, the one nearest to normal.
int GetThreadPriority(ThreadHandle thread);
// Nice value of a Windows priority (the normal one for a value that is not one of the seven).
int NiceOfPriority(int priority);
// The process's nice value at start: the nice value of normal priority.
int ProcessNice();
// A new worker thread starts at normal priority, like a Windows thread, instead of inheriting
// the nice value of the thread that created it: called first on every worker thread. It puts
// the thread back to the process's nice value at start-up (0 normally). Refusal ignored.
void ResetThreadPriority();

// SetErrorMode: a process-wide value that is only kept (Linux shows no critical-error boxes).
// Returns the previous value. Atomic.
constexpr unsigned SEM_FAILCRITICALERRORS = 0x0001;
unsigned SetErrorMode(unsigned mode);
unsigned GetErrorMode();

// Starts a thread that nobody joins, running entry(argument). Throws std::system_error when no
// thread can be made. On Windows it is a thread of the system's own: the C++ library's threads
// there (winpthreads) lose about one start in ten thousand when they are detached at once, the
// thread never running and nothing failing. A new Windows thread does not take its creator's
// CPU affinity: there a thread started from a thread pinned to one CPU (a per-core step) is
// pinned to that CPU too, as every new thread is on Linux.
void StartDetachedThread(void (*entry)(void*), void* argument);

// A wake-up that worker threads give a waiting front end without any lock of their own: Post
// is one system call (an eventfd's write on Linux, SetEvent on Windows), safe at any moment,
// inside a signal handler too, so that a fault on the posting thread can leave nothing held.
// Posts that come before a wait are kept until the wait or Clear takes them.
class WakeEvent {
 public:
  WakeEvent();  // throws std::system_error when the system gives none
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  void Post() const noexcept;
  // Waits until a post comes or timeout passes; true when a post came. Takes the posts.
  bool Wait(std::chrono::milliseconds timeout) const;
  // Takes the posts so far without waiting.
  void Clear() const;
  // What an event loop waits on: the eventfd on Linux, the event's HANDLE on Windows.
  std::intptr_t Handle() const { return handle_; }

 private:
  std::intptr_t handle_;
};

}  // namespace platform
