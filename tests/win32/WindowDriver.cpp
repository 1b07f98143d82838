#include "WindowDriver.h"

#include <algorithm>

#include "core/view/MainView.h"
#include "win32/ControlIds.h"

namespace {

constexpr UINT AnswerMilliseconds = 10000;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(std::size_t(length), '\0');
  (void)::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), length, nullptr, nullptr);
  return text;
}

struct Search {
  DWORD process;
  const wchar_t* className;
  HWND window = nullptr;
};

BOOL CALLBACK NoteWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD process = 0;
  (void)::GetWindowThreadProcessId(window, &process);
  wchar_t className[64] = {};
  (void)::GetClassNameW(window, className, 64);
  if (process != search->process || std::wstring(className) != search->className || !::IsWindowVisible(window))
    return TRUE;
  search->window = window;
  return FALSE;
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::Sleep(50);  // a poll's pause
  }
  return true;
}

HWND ShownWindowOf(DWORD process, const wchar_t* className) {
  Search search{process, className};
  (void)::EnumWindows(&NoteWindow, reinterpret_cast<LPARAM>(&search));
  return search.window;
}

// Shown once its controls are made and the run is set up.
bool WindowDriver::FindWindowOf(DWORD process, std::chrono::milliseconds limit) {
  return WaitFor([&] { return (window_ = ShownWindowOf(process, win32::MainWindowClass)) != nullptr; }, limit);
}

HWND WindowDriver::Control(const char* name) const { return ::GetDlgItem(window_, win32::ControlId(name)); }

std::string WindowDriver::Text(HWND control) const {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, AnswerMilliseconds, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  (void)::SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                              AnswerMilliseconds, &copied);
  text.resize(copied);
  return Utf8(text);
}

std::vector<std::string> WindowDriver::Scores() const {
  std::vector<std::string> scores;
  for (const view::ControlLayout& control : view::MainFormControls())
    if (control.kind == view::ControlKind::ScoreField) scores.push_back(Text(control.name));
  return scores;
}

bool WindowDriver::AllScoresShown() const {
  const std::vector<std::string> scores = Scores();
  return std::none_of(scores.begin(), scores.end(), [](const std::string& score) { return score == "0"; });
}

bool WindowDriver::Press(const char* name) const {
  const HWND control = Control(name);
  return control && ::PostMessageW(control, BM_CLICK, 0, 0);
}

bool WindowDriver::Answers() const {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, AnswerMilliseconds, &result) != 0;
}
