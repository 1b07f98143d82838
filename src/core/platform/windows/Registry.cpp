/*
 * Reads and writes text under the current user's registry hive, turning UTF-8 names into wide text
 * and results back into UTF-8. Key closes each opened or created handle when the function returns.
 * Setting the default value creates the key when it is absent, and reports a failure as the
 * system's error text. Reading, listing and deleting report failure only as nullopt or false.
 */
#include "core/platform/Registry.h"

#include "core/platform/windows/WideText.h"

namespace platform {

using windows::Utf8;
using windows::Wide;

namespace {

// Closes a registry key when it leaves scope.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) (void)::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens only a key that already exists; any status other than success gives false.
bool Open(const std::string& key, REGSAM access, Key& opened) {
  return ::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, access, opened.Out()) == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> SetRegistryDefaultValue(const std::string& key, const std::string& value) {
  Key created;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, created.Out(), nullptr);
  if (status != ERROR_SUCCESS) return windows::ErrorText(DWORD(status));
  const std::wstring text = Wide(value);
  // The size counts the closing NUL, as REG_SZ stores it: a 3-character value is (3 + 1) * 2 = 8
  // bytes.
  status = ::RegSetValueExW(created.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD((text.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return windows::ErrorText(DWORD(status));
  return std::nullopt;
}

std::optional<std::string> RegistryDefaultValue(const std::string& key) {
  DWORD bytes = 0;
  const std::wstring path = Wide(key);
  // A first call with no buffer asks only for the size in bytes, terminator included.
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // Keeps the size the second call reports, then drops trailing NULs: 8 bytes give 4 characters,
  // then 3.
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return Utf8(text);
}

std::optional<std::vector<std::string>> RegistrySubkeys(const std::string& key) {
  Key opened;
  if (!Open(key, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, opened)) return std::nullopt;
  std::vector<std::string> names;
  // A key's name holds at most 255 characters.
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    // Reset on each pass, since every call overwrites it with the length of the name it returns.
    DWORD length = DWORD(std::size(name));
    if (::RegEnumKeyExW(opened.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.push_back(Utf8(std::wstring_view(name, length)));
  }
  return names;
}

// Fails for a key that still has subkeys.
bool DeleteRegistryKey(const std::string& key) {
  return ::RegDeleteKeyW(HKEY_CURRENT_USER, Wide(key).c_str()) == ERROR_SUCCESS;
}

}  // namespace platform
