/*
 * Opens target with the shell's "open" verb; ShellExecuteW returns more than 32 on success.
 */
#include "win32/Shell.h"

#include <shellapi.h>

namespace win32 {

bool ShellOpen(HWND window, const std::wstring& target) {
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(window, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace win32
