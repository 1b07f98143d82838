/*
 * Runs secondary top-level windows whose controls are placed at 96 DPI and scaled to the window's
 * DPI. The constructor registers the class once, creates the window with this object as its
 * creation data, and sizes it for the client area. Procedure routes each message to the virtual
 * Message. Every control created by Add is kept in placed_ so that Lay can re-place it and change
 * its font when the DPI changes. ShowInFront and RunModal show the window; Close hides it, which
 * also ends RunModal's loop.
 */
#include "win32/FormWindow.h"

#include <algorithm>
#include <exception>

#include "core/platform/windows/WideText.h"
#include "win32/WindowFont.h"

namespace win32 {

using platform::windows::Wide;

namespace {

constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Registers the class only if the module does not already have it, so later windows of the same
// class reuse the first registration.
void RegisterClassOnce(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (::GetClassInfoExW(instance, name, &known)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // The COLOR_ value + 1 convention asks the system to paint the button-face colour.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  (void)::RegisterClassExW(&windowClass);
}

// The window's outer size for a client area of client at dpi.
SIZE OuterSize(view::Size client, UINT dpi) {
  // Turns a client area at 96 DPI into the outer window size for this style at dpi.
  RECT rect{0, 0, Scaled(client.width, dpi), Scaled(client.height, dpi)};
  (void)::AdjustWindowRectExForDpi(&rect, FormStyle, FALSE, WS_EX_CONTROLPARENT, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

FormWindow::FormWindow(HWND owner, const wchar_t* name, const std::string& title, view::Size client)
    : owner_(owner), client_(client) {
  RegisterClassOnce(name, &FormWindow::Procedure);
  // this goes through as the creation data, so Procedure binds the object on WM_NCCREATE. Messages
  // sent during construction reach FormWindow::Message, because a derived class's override is not
  // active until its own constructor runs.
  window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, name, Wide(title).c_str(), FormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              0, 0, owner, nullptr, ::GetModuleHandleW(nullptr), this);
  // The window is created 0 by 0 and gets its size only once its DPI is known.
  dpi_ = ::GetDpiForWindow(window_);
  font_ = CreateWindowFont(dpi_);
  const SIZE outer = OuterSize(client_, dpi_);
  (void)::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

FormWindow::~FormWindow() {
  if (window_) {
    (void)::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    (void)::DestroyWindow(window_);
  }
  if (font_) (void)::DeleteObject(font_);
}

HWND FormWindow::Add(const wchar_t* className, const std::string& text, DWORD style, view::Box place, int id,
                     DWORD extendedStyle) {
  const HWND control = ::CreateWindowExW(
      extendedStyle, className, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, Scaled(place.left, dpi_),
      Scaled(place.top, dpi_), Scaled(place.width, dpi_), Scaled(place.height, dpi_), window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  (void)::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Recording the 96-DPI box here lets Lay re-place the control when the DPI changes.
  placed_.emplace_back(control, place);
  return control;
}

void FormWindow::Move(HWND control, view::Box place) {
  // Only a control that Add created has its box updated for later DPI changes; any other control
  // is moved but not recorded.
  for (auto& [placed, where] : placed_)
    if (placed == control) where = place;
  (void)::SetWindowPos(control, nullptr, Scaled(place.left, dpi_), Scaled(place.top, dpi_), Scaled(place.width, dpi_),
                       Scaled(place.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::Resize(view::Size client) {
  client_ = client;
  const SIZE outer = OuterSize(client_, dpi_);
  (void)::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetTitle(const std::string& title) { (void)::SetWindowTextW(window_, Wide(title).c_str()); }

void FormWindow::SetText(HWND control, const std::string& text) {
  (void)::SetWindowTextW(control, Wide(text).c_str());
}

void FormWindow::ShowInFront() {
  // The first show places the window at its owner; later shows keep wherever the user moved it.
  if (!shownOnce_) {
    shownOnce_ = true;
    PlaceAtOwner();
  }
  (void)::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  (void)::SetForegroundWindow(window_);
}

// At the owner's top left corner, moved left and up as far as it takes to stay on its monitor.
void FormWindow::PlaceAtOwner() {
  RECT ownerRect{}, own{};
  if (!owner_ || !::GetWindowRect(owner_, &ownerRect) || !::GetWindowRect(window_, &own)) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  (void)::GetMonitorInfoW(::MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  const LONG width = own.right - own.left, height = own.bottom - own.top;
  // The window is kept on the owner's work area; e.g. owner left 1800, width 800, work area right
  // 1920: min(1800, 1120) = 1120. A window wider than the area starts at area.left.
  const LONG left = std::max(area.left, std::min(ownerRect.left, area.right - width));
  const LONG top = std::max(area.top, std::min(ownerRect.top, area.bottom - height));
  (void)::SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::RunModal() {
  // The loop ends when Close hides the window or when GetMessageW reaches WM_QUIT.
  if (owner_) (void)::EnableWindow(owner_, FALSE);
  modal_ = true;
  ShowInFront();
  MSG message;
  while (Visible() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(window_, &message)) continue;
    (void)::TranslateMessage(&message);
    (void)::DispatchMessageW(&message);
  }
  modal_ = false;
  if (owner_) {
    (void)::EnableWindow(owner_, TRUE);
    (void)::SetActiveWindow(owner_);
  }
  // A quit asked for while the box was open is the main loop's.
  if (message.message == WM_QUIT) ::PostQuitMessage(int(message.wParam));
}

void FormWindow::Close() {
  // The owner first, so that the system does not activate another program's window meanwhile.
  if (modal_ && owner_) (void)::EnableWindow(owner_, TRUE);
  (void)::ShowWindow(window_, SW_HIDE);
  Closed();
}

void FormWindow::Lay(UINT dpi) {
  dpi_ = dpi;
  // The new font is created and given to the controls before the old one is deleted, so no control
  // ever holds a deleted font.
  const HFONT font = CreateWindowFont(dpi_);
  for (const auto& [control, place] : placed_) {
    (void)::SetWindowPos(control, nullptr, Scaled(place.left, dpi_), Scaled(place.top, dpi_), Scaled(place.width, dpi_),
                         Scaled(place.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
    (void)::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (font_) (void)::DeleteObject(font_);
  font_ = font;
}

LRESULT FormWindow::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // IsDialogMessageW turns Escape into IDCANCEL, so Escape closes the window like the close
      // box does.
      if (LOWORD(wParam) == IDCANCEL) Close();
      else Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DPICHANGED: {
      // The new DPI is in HIWORD; the position comes from the suggested rectangle, but the size is
      // recomputed from client_ at the new DPI.
      Lay(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      const SIZE outer = OuterSize(client_, dpi_);
      (void)::SetWindowPos(window_, nullptr, suggested->left, suggested->top, outer.cx, outer.cy,
                           SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default: return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

LRESULT CALLBACK FormWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is among the first messages a window receives; messages before it find no object
  // and go to the default handling.
  if (message == WM_NCCREATE) {
    auto* created = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->window_ = window;
    (void)::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* form = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
  // An exception never crosses the system's code: the operation that raised it stops, and the
  // user reads why.
  try {
    return form->Message(message, wParam, lParam);
  } catch (const std::exception& error) {
    (void)::MessageBoxW(window, Wide(error.what()).c_str(), L"Kelvara", MB_OK | MB_ICONERROR);
  }
  // When an exception was caught, the message counts as handled and returns 0.
  return 0;
}

}  // namespace win32
