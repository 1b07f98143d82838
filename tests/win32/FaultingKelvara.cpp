// kelvara.exe with a null write armed in the first pass of the Prime test: the window as it runs
// on a machine that faults.

#include "core/platform/FaultRaisers.h"
#include "core/workers/FaultInjection.h"
#include "win32/Program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  InjectFault("TPrime", &faults::NullWrite);
  win32::RunWindowProgram(instance, showCommand);
}
