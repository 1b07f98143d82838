#pragma once
// What a command-line program needs of its terminal and of the signals that ask it to stop.

namespace platform {

// True when the descriptor is a terminal (isatty).
bool IsTerminal(int fd);
// Columns of the terminal behind fd; 0 when it is not a terminal or does not say.
int TerminalColumns(int fd);

// SIGINT, SIGTERM and SIGHUP only count from now on (async-signal-safe handlers, SA_RESTART);
// the program polls the counts. Idempotent.
void InstallStopSignalHandlers();
// Stop requests received so far (any of the three signals), and SIGINTs alone.
int StopRequests();
int InterruptRequests();
// The signal number of the latest stop request, 0 before any.
int LastStopSignal();

}  // namespace platform
