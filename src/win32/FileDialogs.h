#pragma once
// The system's file dialogs, for a file of one kind (its caption and pattern: "Kelvara
// Certificates (*.kvc)", "*.kvc"). Paths are UTF-8; none means the user cancelled.

#include <optional>
#include <string>

#include <windows.h>

namespace win32 {

struct FileKind {
  std::string caption;    // the filter's text
  std::wstring pattern;   // "*.kvc"
  const wchar_t* suffix;  // added to a name typed without one ("kvc"); none: nothing added
};

// An existing file to open.
std::optional<std::string> AskFileToOpen(HWND owner, const FileKind& kind);
// A file to write; overwriting asks first when askToOverwrite.
std::optional<std::string> AskFileToSave(HWND owner, const FileKind& kind, bool askToOverwrite);

// The text a control shows, UTF-8.
std::string TextOf(HWND control);

}  // namespace win32
