/*
 * Wraps the system's open and save dialogs for one kind of file and returns the chosen path as
 * UTF-8, or nothing when the user cancels. TextOf reads a control's text as UTF-8.
 */
#include "win32/FileDialogs.h"

#include <commdlg.h>

#include "core/platform/windows/WideText.h"

namespace win32 {

namespace {

using platform::windows::Utf8;
using platform::windows::Wide;

std::optional<std::string> Ask(HWND owner, const FileKind& kind, DWORD flags, bool save) {
  // The filter: its caption, then its pattern, each ended by a zero, and a zero after the last.
  std::wstring filter = Wide(kind.caption);
  // The closing zero of c_str() after the second explicit zero ends the list with the double zero
  // the filter needs.
  filter += L'\0';
  filter += kind.pattern;
  filter += L'\0';
  // The buffer holds 32768 characters, enough for long paths; it starts empty, so the dialog
  // proposes no name.
  wchar_t path[32768] = L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path;
  dialog.nMaxFile = DWORD(std::size(path));
  // With a null suffix, the dialog adds no extension.
  dialog.lpstrDefExt = kind.suffix;
  dialog.Flags = flags | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  // Cancelling and a dialog error both return nothing.
  if (!(save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog))) return std::nullopt;
  return Utf8(path);
}

}  // namespace

std::optional<std::string> AskFileToOpen(HWND owner, const FileKind& kind) {
  return Ask(owner, kind, OFN_FILEMUSTEXIST, false);
}

std::optional<std::string> AskFileToSave(HWND owner, const FileKind& kind, bool askToOverwrite) {
  return Ask(owner, kind, OFN_NOREADONLYRETURN | (askToOverwrite ? OFN_OVERWRITEPROMPT : 0), true);
}

std::string TextOf(HWND control) {
  // One extra character for the terminator; the string is then cut to the count GetWindowTextW
  // actually copied.
  std::wstring text(std::size_t(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(std::size_t(::GetWindowTextW(control, text.data(), int(text.size()))));
  return Utf8(text);
}

}  // namespace win32
