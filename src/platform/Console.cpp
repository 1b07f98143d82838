/*
 * Answers terminal questions through isatty and the TIOCGWINSZ ioctl, and turns SIGINT, SIGTERM
 * and SIGHUP into counters: one handler only bumps lock-free atomics, and the polling functions
 * load them from ordinary code.
 */
#include "platform/Console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::atomic<int> stopRequests{0};
std::atomic<int> interruptRequests{0};
std::atomic<int> lastStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

void CountStopRequest(int signal) {
  // Stored before the counts rise, so a poller that sees a new count finds this signal number, or
  // a later one, already there.
  lastStopSignal.store(signal);
  if (signal == SIGINT) interruptRequests.fetch_add(1);
  stopRequests.fetch_add(1);
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int TerminalColumns(int fd) {
  winsize size{};
  // A failing ioctl, as on a pipe or file, yields 0.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void InstallStopSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = CountStopRequest;
    // Blocking calls interrupted by these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  });
}

int StopRequests() { return stopRequests.load(); }
int InterruptRequests() { return interruptRequests.load(); }
int LastStopSignal() { return lastStopSignal.load(); }

}  // namespace platform
