#pragma once
// The text of a program that Windows starts: its command line and its environment block. Shared
// by the platform's own children and the tests' child processes.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::windows {

// program and args as one command line that the C run-time of the started program splits back
// into the same arguments.
std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args);

// This process's environment with changes (a value sets the variable, nullopt removes it; names
// compare without case, as Windows compares them), sorted as Windows keeps a block, each entry
// ended by a NUL and the block by one more.
std::wstring EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes);

}  // namespace platform::windows
