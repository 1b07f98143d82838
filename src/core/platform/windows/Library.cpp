#include "core/platform/Library.h"

#include <cstdlib>

#include "core/platform/windows/WideText.h"

namespace platform {

using windows::Utf8;
using windows::Wide;

namespace {

// The system's text for an error code, without its closing line break.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8 = length ? Utf8(std::wstring_view(text, length)) : "error " + std::to_string(error);
  if (text) (void)::LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) utf8.pop_back();
  return utf8;
}

}  // namespace

std::string VulkanLoaderName() {
  const wchar_t* asked = ::_wgetenv(L"KELVARA_VULKAN_LOADER");
  return asked && *asked ? Utf8(asked) : "vulkan-1.dll";
}

Library OpenLibrary(const std::string& fileName) {
  Library library;
  // No box of the system's when the file or one it needs is missing: the caller says so.
  DWORD previous = 0;
  (void)::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  library.handle = ::LoadLibraryW(Wide(fileName).c_str());
  const DWORD error = ::GetLastError();
  (void)::SetThreadErrorMode(previous, nullptr);
  if (!library.handle) library.error = fileName + ": " + ErrorText(error);
  return library;
}

void* LibraryFunction(const Library& library, const char* name) {
  if (!library.handle) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

}  // namespace platform
