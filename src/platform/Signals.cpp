/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a non-blocking pipe: the handler Note writes each
 * signal's number, and the front end reads them back one at a time with TakeStopSignal from the
 * read end that CatchStopSignals returns.
 */
#include "platform/Signals.h"

#include <cerrno>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

int pipeEnds[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the code the signal interrupted.
void Note(int signal) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  (void)!write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

int CatchStopSignals() {
  static std::once_flag installed;
  // Should pipe2 throw, the flag stays unset and the next call tries again.
  std::call_once(installed, [] {
    if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe for the stop signals");
    struct sigaction action {};
    action.sa_handler = Note;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) (void)sigaction(signal, &action, nullptr);
  });
  return pipeEnds[0];
}

int TakeStopSignal(int descriptor) {
  unsigned char byte = 0;
  // Signal numbers are never 0, so 0 stands both for an empty pipe and for a closed one.
  return read(descriptor, &byte, 1) == 1 ? byte : 0;
}

}  // namespace platform
