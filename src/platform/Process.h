#pragma once
// Running helper programs of the desktop.

#include <string>
#include <vector>

namespace platform {

// Runs program (looked up in PATH) with args and waits for it; false when it is not installed
// or did not succeed. Its output is discarded.
bool RunIfInstalled(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
