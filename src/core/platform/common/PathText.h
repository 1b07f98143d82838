#pragma once
// Folder paths as text, alike on every system but for the separators, which each system's
// Files.cpp gives.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::common {

// Of each system's Files.cpp: the characters that separate folders in a path, the one the
// system writes first ("/" on Linux; "\\/" on Windows, which also takes '/').
extern const std::string_view kFolderSeparators;

bool IsSeparator(char c);

// The position of the last separator of path, npos without one.
std::size_t LastSeparator(const std::string& path);

// The folder with a trailing separator: the system's own unless it already ends in one.
std::string WithSeparator(std::string folder);

}  // namespace platform::common
