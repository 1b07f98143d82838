#pragma once
// What a command-line program needs of its terminal. On Windows the terminal is a console,
// whose output code page is UTF-8 from the program's start to its end.

#include <string>
#include <vector>

namespace platform {

// The program's arguments, argv[0] included, as UTF-8: argv as it is on Linux; on Windows the
// command line's own UTF-16 text, since argv holds the ANSI code page's, which loses every
// character that code page has not.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// True when the descriptor is a terminal (isatty).
bool IsTerminal(int fd);
// Columns of the terminal behind fd; 0 when it is not a terminal or does not say.
int TerminalColumns(int fd);
// Asks the terminal behind fd to act on escape sequences ("\x1b[K" erases to the line's end) and
// says whether it does. On Windows it switches on the console's virtual terminal processing,
// which a console older than Windows 10 lacks (it would show the escape as "<-[K"); always true
// on Linux.
bool TerminalTakesEscapes(int fd);

// Writes into a pipe whose reader left (`kvstress 2>&1 | head`) and past the file size limit fail
// with EPIPE and EFBIG instead of ending the process with SIGPIPE or SIGXFSZ, so that a program
// that meets them still finishes its own work (its sweep, its summary, its journal). For the
// whole process and the programs it starts. Windows sends neither signal: nothing to do there.
void FailWritesInsteadOfSignalling();

// Puts the console's output code page, and the mode TerminalTakesEscapes changed, back as they
// were before the program began: the console belongs to the shell that started the program, which
// goes on with what it is left. At exit by itself (atexit); a program that ends with _Exit, which
// runs no atexit handler, calls it first. Nothing to do on Linux.
void RestoreConsole();

}  // namespace platform
