/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a non-blocking pipe: the handler writes each
 * caught signal's number, and callers poll the returned read end or use TakeTerminationSignal and
 * WaitForTerminationSignal to get them outside signal context. Until CatchTerminationSignals has
 * made the pipe, the other two return 0. ReleaseTerminationSignals restores the earlier handlers
 * but leaves the pipe open, so a later catch reuses it.
 */
#include "core/platform/TerminationSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int pipeEnds[2] = {-1, -1};
struct sigaction before[3];
bool caught[3] = {};
std::mutex installing;

void Handler(int signal) {
  // errno is saved and restored because the write may change it under the interrupted code.
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  (void)!::write(pipeEnds[1], &byte, 1);  // a full pipe drops it: enough are waiting already
  errno = savedErrno;
}

}  // namespace

int CatchTerminationSignals() {
  std::lock_guard lock(installing);
  if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = Handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    if (caught[i]) continue;
    // A signal this process ignores stays ignored and is not marked caught, so release leaves it
    // untouched.
    caught[i] = sigaction(kSignals[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN &&
                sigaction(kSignals[i], &action, nullptr) == 0;
  }
  return pipeEnds[0];
}

int TakeTerminationSignal() {
  if (pipeEnds[0] < 0) return 0;
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], &byte, 1);
    // The byte is read as unsigned so a signal number above 127 does not come back negative.
    if (n == 1) return static_cast<unsigned char>(byte);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

int WaitForTerminationSignal(std::chrono::milliseconds timeout) {
  if (pipeEnds[0] < 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const int signal = TakeTerminationSignal()) return signal;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd watch{pipeEnds[0], POLLIN, 0};
    (void)::poll(&watch, 1, static_cast<int>(left.count()));
  }
}

void ReleaseTerminationSignals() {
  std::lock_guard lock(installing);
  for (int i = 0; i < 3; ++i) {
    if (caught[i]) (void)sigaction(kSignals[i], &before[i], nullptr);
    caught[i] = false;
  }
}

const char* TerminationSignalsText() { return "SIGINT, SIGTERM, SIGHUP"; }

}  // namespace platform
