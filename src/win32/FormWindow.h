#pragma once
// The program's windows beside the main window (the About window, the certificate viewer and
// dialog, the boxes of results): a top-level window owned by the main window, its controls placed
// at 96 DPI and scaled with its monitor, in the window's font. Tab moves between its controls
// (the message loops hand their keys to IsDialogMessage); Escape and the close box close it.
// A modeless window is hidden when it closes and shown again by the next command; a modal one
// runs its own loop until it closes.

#include <string>
#include <utility>
#include <vector>

#include "core/view/MainView.h"

// After the core's headers, whose platform constants windows.h defines as macros of the same values.
#include <windows.h>

namespace win32 {

class FormWindow {
 public:
  virtual ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND Handle() const { return window_; }
  bool Visible() const { return ::IsWindowVisible(window_) != FALSE; }
  // Shows the window modeless, at its owner's top left corner the first time, and brings it
  // to the front.
  void ShowInFront();
  // Shows the window with its owner disabled until it closes.
  void RunModal();
  // Hides the window, as its close box does.
  void Close();

 protected:
  // name: the window class (the class name of the window it stands for: "TAboutForm"), which a
  // test that drives the program finds it by.
  FormWindow(HWND owner, const wchar_t* name, const std::string& title, view::Size client);

  // A child control of className with text, at place, with the control id id.
  HWND Add(const wchar_t* className, const std::string& text, DWORD style, view::Box place, int id = 0,
           DWORD extendedStyle = 0);
  // Moves a control of Add to place, and sizes the client area to client.
  void Move(HWND control, view::Box place);
  void Resize(view::Size client);
  void SetTitle(const std::string& title);
  static void SetText(HWND control, const std::string& text);
  UINT Dpi() const { return dpi_; }

  // A press of control id (a button, Enter on the default button), with its notification code.
  virtual void Command(int id, int notification) { (void)id, (void)notification; }
  // Messages the window handles itself; the rest go to the system's default.
  virtual LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
  // Closing: hides the window; a window that ends the program ends it here.
  virtual void Closed() {}

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Lay(UINT dpi);
  void PlaceAtOwner();

  HWND owner_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  view::Size client_;
  std::vector<std::pair<HWND, view::Box>> placed_;
  bool shownOnce_ = false;
  bool modal_ = false;
};

}  // namespace win32
