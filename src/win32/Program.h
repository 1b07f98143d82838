#pragma once
// The window program: the main window in the user's language and its message loop, until Exit
// ends the process. kelvara.exe's entry runs it; a test's copy arms a fault first.

#include <windows.h>

namespace win32 {

[[noreturn]] void RunWindowProgram(HINSTANCE instance, int showCommand);

}  // namespace win32
