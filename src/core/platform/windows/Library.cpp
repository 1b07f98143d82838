#include "core/platform/Library.h"

#include <cstdlib>

#include "core/platform/windows/WideText.h"

namespace platform {

using windows::Utf8;
using windows::Wide;
using windows::ErrorText;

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
