#include "core/platform/Console.h"

#include <windows.h>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "core/platform/windows/WideText.h"

namespace platform {

namespace {

// What the program changed of its console, put back when it ends: the console belongs to the
// shell that started the program (cmd keeps the code page it is left with).
struct FormerConsole {
  UINT outputCodePage = 0;  // 0: no console, nothing changed
  HANDLE escapesScreen = nullptr;  // the screen buffer whose virtual terminal processing was switched on
  DWORD escapesMode = 0;           // and its mode before
};
FormerConsole former;

// The core's text is UTF-8: the console shows it as such from the program's start on, before
// anything is written. Output into a pipe or a file is bytes either way: standard output and
// error are in binary mode, so that the C run-time writes a line break as the "\n" it is given,
// the same bytes as on Linux, not as "\r\n".
const bool consoleSpeaksUtf8 = [] {
  former.outputCodePage = ::GetConsoleOutputCP();
  if (former.outputCodePage != 0) (void)::SetConsoleOutputCP(CP_UTF8);
  (void)std::atexit(RestoreConsole);
  (void)::_setmode(1, _O_BINARY);
  (void)::_setmode(2, _O_BINARY);
  return true;
}();

// The console screen buffer behind a C runtime descriptor, when it is one.
HANDLE ConsoleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(windows::Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

// _isatty is true for any character device (NUL too): only a console counts here.
bool IsTerminal(int fd) { return ::_isatty(fd) && ConsoleOf(fd) != nullptr; }

bool TerminalTakesEscapes(int fd) {
  const HANDLE console = ConsoleOf(fd);
  DWORD mode = 0;
  if (!console || !::GetConsoleMode(console, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  if (!::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  if (former.escapesScreen == nullptr) {
    former.escapesScreen = console;
    former.escapesMode = mode;
  }
  return true;
}

int TerminalColumns(int fd) {
  const HANDLE console = ConsoleOf(fd);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console || !::GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void FailWritesInsteadOfSignalling() {}

void RestoreConsole() {
  if (former.outputCodePage != 0) (void)::SetConsoleOutputCP(former.outputCodePage);
  if (former.escapesScreen != nullptr) (void)::SetConsoleMode(former.escapesScreen, former.escapesMode);
}

}  // namespace platform
