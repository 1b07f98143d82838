#pragma once
// The drive table of the environment variable KELVARA_DRIVES, read alike on every system (see
// Drives.h): only what a folder is differs, and each system's Drives.cpp says it.

#include <array>
#include <optional>
#include <string>

#include "core/platform/Drives.h"

namespace platform::common {

using DriveTableLetters = std::array<DriveEntry, 26>;

// 0 for 'a' or 'A' ... 25 for 'z' or 'Z'; -1 for anything else. By the ASCII rule alone: the
// locale's rule would turn 'I' into a dotless i in a Turkish locale.
int DriveLetterIndex(char letter);

// The table a value of the variable gives; nothing, with why naming the offending entry, when
// the value is malformed.
std::optional<DriveTableLetters> ParseDrivesVariable(const std::string& value, std::string& why);

// Of each system's Drives.cpp: whether folder is an absolute path there.
bool AbsoluteFolder(const std::string& folder);

}  // namespace platform::common
