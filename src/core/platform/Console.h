#pragma once
// What a command-line program needs of its terminal. On Windows the terminal is a console,
// whose output code page is UTF-8 from the program's start.

namespace platform {

// True when the descriptor is a terminal (isatty).
bool IsTerminal(int fd);
// Columns of the terminal behind fd; 0 when it is not a terminal or does not say.
int TerminalColumns(int fd);

}  // namespace platform
