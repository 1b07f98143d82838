#pragma once
// The current user's registry (HKEY_CURRENT_USER) on Windows, where the file association lives.
// Linux has no registry: this header is built into the Windows programs only, and nothing of the
// Linux build includes it. Keys are paths below HKEY_CURRENT_USER with backslashes, in UTF-8
// ("Software\Classes\.kvc"); a key's default value is its unnamed value, a string.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Creates key and the keys above it that are missing, and sets its default value to value. The
// system's reason when that failed; none when it was done.
std::optional<std::string> SetRegistryDefaultValue(const std::string& key, const std::string& value);

// The default value of key; none when the key or its default value does not exist.
std::optional<std::string> RegistryDefaultValue(const std::string& key);

// The names of key's subkeys; none when the key does not exist.
std::optional<std::vector<std::string>> RegistrySubkeys(const std::string& key);

// Deletes key, which has no subkeys; false when it could not be deleted (or did not exist).
bool DeleteRegistryKey(const std::string& key);

}  // namespace platform
