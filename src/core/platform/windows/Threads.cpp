#include "core/platform/Threads.h"

#include "core/platform/common/Threads.h"

// After the header: windows.h defines the priorities and SEM_FAILCRITICALERRORS as macros of the
// same values as the header's constants, which are the Windows ones.
#include <windows.h>

#include <process.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace platform {

using namespace common;

namespace {

// The nice value that stands for a priority class, so that the steps of the seven priorities
// count from the class the process was started in (`start /low` is nice 19, like `nice -n 19`).
int NiceOfPriorityClass(DWORD priorityClass) {
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: return 19;
    case BELOW_NORMAL_PRIORITY_CLASS: return 10;
    case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
    case HIGH_PRIORITY_CLASS: return -10;
    case REALTIME_PRIORITY_CLASS: return -20;
    default: return 0;
  }
}

const int processNice = NiceOfPriorityClass(::GetPriorityClass(::GetCurrentProcess()));

// A handle of the thread with the given id for the access asked, closed when it goes.
class ThreadAccess {
 public:
  ThreadAccess(ThreadHandle thread, DWORD access) : handle_(::OpenThread(access, FALSE, static_cast<DWORD>(thread))) {}
  ~ThreadAccess() {
    if (handle_) ::CloseHandle(handle_);
  }
  ThreadAccess(const ThreadAccess&) = delete;
  ThreadAccess& operator=(const ThreadAccess&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

ThreadHandle GetCurrentThread() { return static_cast<ThreadHandle>(::GetCurrentThreadId()); }

int ProcessNice() { return processNice; }

bool SetThreadPriority(ThreadHandle thread, int priority) {
  if (StepOf(priority) == nullptr) return false;
  const ThreadAccess access(thread, THREAD_SET_INFORMATION);
  return access.get() && ::SetThreadPriority(access.get(), priority);
}

int GetThreadPriority(ThreadHandle thread) {
  const ThreadAccess access(thread, THREAD_QUERY_INFORMATION);
  const int priority = access.get() ? ::GetThreadPriority(access.get()) : THREAD_PRIORITY_ERROR_RETURN;
  return StepOf(priority) ? priority : THREAD_PRIORITY_NORMAL;
}

// A new Windows thread starts at normal priority already; this undoes what a thread set before.
void ResetThreadPriority() { (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL); }

// The process's own error mode: with SEM_FAILCRITICALERRORS the system shows no box for a
// drive that is not ready, and the call fails instead.
unsigned SetErrorMode(unsigned mode) { return ::SetErrorMode(mode); }

unsigned GetErrorMode() { return ::GetErrorMode(); }

namespace {

struct ThreadStart {
  void (*entry)(void*);
  void* argument;
  std::optional<GROUP_AFFINITY> pinnedTo;  // the creator's CPU, when it is pinned to one
};

// The calling thread's affinity when it allows one CPU alone.
std::optional<GROUP_AFFINITY> PinnedCpu() {
  GROUP_AFFINITY affinity{};
  if (!::GetThreadGroupAffinity(::GetCurrentThread(), &affinity)) return std::nullopt;
  if (affinity.Mask == 0 || (affinity.Mask & (affinity.Mask - 1)) != 0) return std::nullopt;
  return affinity;
}

unsigned __stdcall RunThreadStart(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  if (start.pinnedTo) (void)::SetThreadGroupAffinity(::GetCurrentThread(), &*start.pinnedTo, nullptr);
  start.entry(start.argument);
  return 0;
}

}  // namespace

// _beginthreadex rather than CreateThread: the C library sets up its own state for the thread.
void StartDetachedThread(void (*entry)(void*), void* argument) {
  auto* start = new ThreadStart{entry, argument, PinnedCpu()};
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, RunThreadStart, start, 0, nullptr);
  if (handle == 0) {
    const int error = errno;
    delete start;
    throw std::system_error(error, std::generic_category(), "_beginthreadex");
  }
  (void)::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

WakeEvent::WakeEvent() : handle_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, FALSE, FALSE, nullptr))) {
  if (handle_ == 0) throw std::system_error(int(::GetLastError()), std::system_category(), "CreateEventW");
}

WakeEvent::~WakeEvent() { (void)::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void WakeEvent::Post() const noexcept { (void)::SetEvent(reinterpret_cast<HANDLE>(handle_)); }

bool WakeEvent::Wait(std::chrono::milliseconds timeout) const {
  const DWORD wait = DWORD(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
  return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), wait) == WAIT_OBJECT_0;
}

// An auto-reset event: a wait takes the post, and this takes one that came meanwhile.
void WakeEvent::Clear() const { (void)::WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0); }

}  // namespace platform
