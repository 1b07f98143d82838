#pragma once
// The main window's font and its scaling to the monitor's DPI. The window's geometry is given at
// 96 DPI (100 %); a monitor at another DPI gets it scaled, and the font with it.

#include <windows.h>

namespace win32 {

// A length at 96 DPI, in pixels at dpi.
int Scaled(int length, UINT dpi);

// The font of the description's main form, 宋体 at 12 pixels (at 96 DPI): "SimSun" where it is
// installed, otherwise the font the system maps a Chinese (GB2312) request onto.
HFONT CreateWindowFont(UINT dpi);

}  // namespace win32
