#include "core/platform/TerminationSignals.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <mutex>

// Windows has no SIGHUP and sends no signals: the console's control events stand for them. Ctrl+C
// and Ctrl+Break are SIGINT; the console window closed, the user logging off and the machine
// shutting down are SIGTERM. The system calls the control handler on a thread of its own, so
// the handler may wait: for those last three Windows ends the process as soon as the handler
// returns, so it holds the process up while the program stops its run, sweeps and writes its
// summary (the system allows a few seconds).

namespace platform {

namespace {

// How long the handler holds the process up after the console's closing, a logoff or a shutdown;
// about what the system itself allows before it ends the process.
constexpr DWORD kGraceAfterClose = 5000;

int pipeEnds[2] = {-1, -1};
HANDLE readEnd = INVALID_HANDLE_VALUE;
HANDLE writeEnd = INVALID_HANDLE_VALUE;
HANDLE arrived = nullptr;  // set at each arrival, for WaitForTerminationSignal
bool caught = false;
std::mutex installing;

int SignalOfEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return SIGINT;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return SIGTERM;
    default: return 0;
  }
}

BOOL WINAPI Handler(DWORD event) {
  const int signal = SignalOfEvent(event);
  if (signal == 0) return FALSE;
  const char byte = static_cast<char>(signal);
  DWORD written = 0;
  (void)::WriteFile(writeEnd, &byte, 1, &written, nullptr);  // a full pipe drops it: enough are waiting
  (void)::SetEvent(arrived);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(kGraceAfterClose);
  return TRUE;
}

bool MakePipe() {
  if (::_pipe(pipeEnds, 256, _O_BINARY | _O_NOINHERIT) != 0) return false;
  readEnd = reinterpret_cast<HANDLE>(::_get_osfhandle(pipeEnds[0]));
  writeEnd = reinterpret_cast<HANDLE>(::_get_osfhandle(pipeEnds[1]));
  arrived = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (arrived != nullptr) return true;
  ::_close(pipeEnds[0]);
  ::_close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
  return false;
}

}  // namespace

int CatchTerminationSignals() {
  std::lock_guard lock(installing);
  if (pipeEnds[0] < 0 && !MakePipe()) return -1;
  if (!caught) caught = ::SetConsoleCtrlHandler(Handler, TRUE) != 0;
  return pipeEnds[0];
}

int TakeTerminationSignal() {
  if (pipeEnds[0] < 0) return 0;
  DWORD available = 0;
  if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) || available == 0) return 0;
  char byte = 0;
  DWORD read = 0;
  return ::ReadFile(readEnd, &byte, 1, &read, nullptr) && read == 1 ? static_cast<unsigned char>(byte) : 0;
}

int WaitForTerminationSignal(std::chrono::milliseconds timeout) {
  if (pipeEnds[0] < 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const int signal = TakeTerminationSignal()) return signal;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    (void)::WaitForSingleObject(arrived, static_cast<DWORD>(left.count()));
  }
}

void ReleaseTerminationSignals() {
  std::lock_guard lock(installing);
  if (caught) (void)::SetConsoleCtrlHandler(Handler, FALSE);
  caught = false;
}

const char* TerminationSignalsText() { return "Ctrl-C, Ctrl-Break and closing the console window"; }

}  // namespace platform
