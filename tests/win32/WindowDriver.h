#pragma once
// Drives the main window of a started kelvara.exe from another process, as a user would: finds
// the window and its controls by their ids, presses buttons and reads texts. Every wait polls
// for its condition and ends as soon as it holds.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

// Waits until condition holds; false when limit passed first.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The shown top-level window of class className that process made; none when it shows none.
HWND ShownWindowOf(DWORD process, const wchar_t* className);

class WindowDriver {
 public:
  // Waits until the main window of process is shown (its controls made, its run set up).
  bool FindWindowOf(DWORD process, std::chrono::milliseconds limit);
  HWND Window() const { return window_; }

  HWND Control(const char* name) const;
  std::string Text(HWND control) const;
  std::string Text(const char* name) const { return Text(Control(name)); }
  // The six score fields' texts, in the view table's order.
  std::vector<std::string> Scores() const;
  bool AllScoresShown() const;  // no field shows "0"
  bool Enabled(const char* name) const { return ::IsWindowEnabled(Control(name)); }
  // Posts a click to the control; false when it has none or the post failed.
  bool Press(const char* name) const;
  // Whether the window's thread serves a message within 10 s.
  bool Answers() const;

 private:
  HWND window_ = nullptr;
};
