#include "core/platform/windows/ProcessText.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "core/platform/windows/WideText.h"

namespace platform::windows {

namespace {

// One argument as the C run-time splits a command line: quoted when it holds a blank or a quote
// or is empty, a quote escaped with '\', and the backslashes before a quote (or before the closing
// quote) doubled.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// The name of an entry "NAME=value"; the entries of the drives' current folders ("=C:=C:\x")
// have a name that starts with '='.
std::wstring EntryName(const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool SameName(const std::wstring& a, const std::wstring& b) { return ::_wcsicmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = Quoted(Wide(program));
  for (const std::string& arg : args) line += L" " + Quoted(Wide(arg));
  return line;
}

std::wstring EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::wstring> entries;
  wchar_t* const inherited = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; entry && *entry; entry += std::wcslen(entry) + 1) {
    const std::wstring name = EntryName(entry);
    const bool changed = std::any_of(changes.begin(), changes.end(),
                                     [&](const auto& change) { return SameName(Wide(change.first), name); });
    if (!changed) entries.emplace_back(entry);
  }
  if (inherited) ::FreeEnvironmentStringsW(inherited);
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(Wide(name + "=" + *value));
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::_wcsicmp(EntryName(a).c_str(), EntryName(b).c_str()) < 0;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace platform::windows
