#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C, a kill, a terminal closed or a logout) as requests that a
// front end's loop serves, instead of an end of the process in the middle of file work.
//
// The handler does one thing: it writes the signal's number as one byte into a pipe (write is
// async-signal-safe), so any thread may receive the signal and no lock is ever touched. The
// front end watches the pipe's read end: the window with a QSocketNotifier on it, a plain loop
// with WaitForTerminationSignal or poll; it then calls TakeTerminationSignal and runs its exit
// (wait for the workers, sweep, end). Each arrival is one byte, so a second Ctrl+C can be told
// from the first. A signal that was ignored when CatchTerminationSignals ran (nohup) stays
// ignored.
//
// On Windows the console's control events stand for the signals (SetConsoleCtrlHandler): Ctrl+C
// and Ctrl+Break arrive as SIGINT, the console window closed, a logoff and a shutdown as SIGTERM.
// For those three the handler holds the process up for a few seconds, since Windows ends it when
// the handler returns. The pipe is an anonymous pipe of the C library.

#include <chrono>

namespace platform {

// Installs the handlers (once) and returns the read end of the pipe (non-blocking,
// close-on-exec); -1 when no pipe can be made, in which case the signals keep what they had.
int CatchTerminationSignals();
// The signal that arrived first among those not taken yet (SIGINT, SIGTERM or SIGHUP), or 0 when
// none is waiting. Never blocks.
int TakeTerminationSignal();
// Waits up to timeout for a signal and takes it; 0 when none came.
int WaitForTerminationSignal(std::chrono::milliseconds timeout);
// Gives the three signals back what they had before CatchTerminationSignals (the fatal-signal
// line and the default action, see Faults.h), for example so that one more Ctrl+C during a slow
// exit ends the process at once. Signals already in the pipe stay there to be taken.
void ReleaseTerminationSignals();
// How a user sends them on this system, for a program's help: "SIGINT, SIGTERM, SIGHUP", or
// "Ctrl-C, Ctrl-Break and closing the console window".
const char* TerminationSignalsText();

}  // namespace platform
