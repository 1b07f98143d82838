#pragma once
// The stable identifiers of the main window's controls and menu commands, from the view's tables:
// the window gives them, and a test that drives the window from another process finds the
// controls by them.

#include <string_view>

namespace win32 {

// A control of view::MainFormControls() by its name; 0 for a name the table lacks.
int ControlId(std::string_view name);
// A command of view::MainFormMenus() by its name; 0 for a name the table lacks.
int MenuCommandId(std::string_view name);

// The ids of the control and the menu item at index of their tables.
inline constexpr int FirstControlId = 1000;
inline constexpr int FirstMenuCommandId = 2000;

// The class name of the main window, which FindWindowW looks for.
inline constexpr wchar_t MainWindowClass[] = L"TMainForm";

}  // namespace win32
