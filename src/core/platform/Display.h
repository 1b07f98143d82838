#pragma once
// Whether a graphical display can be reached, asked before the window system is opened.

namespace platform {

// True when the Wayland compositor of WAYLAND_DISPLAY or the X server of DISPLAY accepts a
// connection (a local socket, or TCP for "host:N" such as ssh's forwarded "localhost:10.0",
// waiting at most 2 s). False when neither variable is set or neither answers. Always true on
// Windows, whose desktop is there.
bool GraphicalDisplayReachable();

// Whether this system's build has kvplot, the program that draws a run's chart as PNG with the
// window's chart code: Linux's does (where the window is built); Windows' has no such program yet.
bool HasChartProgram();

// Whether the user's interface language is Chinese: GetUserDefaultUILanguage's primary language
// on Windows; on Linux the first set of LC_ALL, LC_MESSAGES and LANG begins with "zh".
bool UserInterfaceIsChinese();

}  // namespace platform
