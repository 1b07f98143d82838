#include "core/platform/Display.h"

#include <windows.h>

namespace platform {

// Windows always has its desktop: a program of the session reaches it without a connection.
bool GraphicalDisplayReachable() { return true; }

bool HasChartProgram() { return false; }

bool UserInterfaceIsChinese() { return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_CHINESE; }

}  // namespace platform
