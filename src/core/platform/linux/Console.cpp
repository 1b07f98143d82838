/*
 * Terminal helpers for Linux: arguments are taken as they are, width comes from TIOCGWINSZ (0 when
 * the query fails), and escape sequences are always assumed to work.
 */
#include "core/platform/Console.h"

#include <csignal>

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool TerminalTakesEscapes(int /*fd*/) { return true; }

int TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Writes to a closed pipe or past the file-size limit then fail with an error instead of ending
// the process.
void FailWritesInsteadOfSignalling() {
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

void RestoreConsole() {}

}  // namespace platform
