#pragma once
// Hands a file or an address to the shell, which opens it with the program the user chose for it.

#include <string>

#include <windows.h>

namespace win32 {

// False when the shell could not open target (no program for it).
bool ShellOpen(HWND window, const std::wstring& target);

}  // namespace win32
