#pragma once
// The signals that ask the program to end (a Ctrl+C, a kill, a closed terminal or a logout)
// turned into something a front end's loop can wait for, so that the run ends as Exit does.

namespace platform {

// From now on SIGINT, SIGTERM and SIGHUP no longer end the process: each one is written as one
// byte to a pipe, whose read end this returns for the front end to watch. Installed once;
// later calls return the same descriptor. Throws std::system_error when no pipe can be made.
int CatchStopSignals();

// The next signal waiting in that pipe, or 0 when none waits (the read never blocks).
int TakeStopSignal(int descriptor);

}  // namespace platform
