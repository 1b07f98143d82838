// The entry of kelvara.exe.

#include "win32/Program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) { win32::RunWindowProgram(instance, showCommand); }
