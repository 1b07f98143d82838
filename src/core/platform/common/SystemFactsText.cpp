/*
 * Turns text read from the firmware and the system into display names, and checks a computer name
 * against a rule of ASCII letters, digits, hyphens and dots.
 */
#include "core/platform/common/SystemFactsText.h"

#include "core/platform/SystemFacts.h"

namespace platform {

using namespace common;

std::string common::FirmwareFact(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // Trims spaces, tabs, CR and LF at both ends; text made only of those gives an empty string.
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  // A placeholder matches only the whole trimmed text, case and all.
  for (const std::string_view placeholder : {"To be filled by O.E.M.", "Default string", "Not Specified",
                                             "Not Applicable", "None"})
    if (text == placeholder) return {};
  return std::string(text);
}

std::string common::BoardName(const std::string& vendor, const std::string& board) {
  // A space only between two non-empty parts: ("Acme", "") gives "Acme".
  return vendor.empty() || board.empty() ? vendor + board : vendor + " " + board;
}

std::string WindowsVersionName(unsigned major, unsigned minor, unsigned build, const std::string& servicePack) {
  constexpr unsigned kFirstBuildOfWindows11 = 22000;
  std::string name = "Windows ";
  // Windows 11 also reports 10.0, so builds from 22000 on are named 11: 10.0.22621 gives "Windows
  // 11 build 22621".
  if (major == 10 && minor == 0) name += build >= kFirstBuildOfWindows11 ? "11" : "10";
  else name += std::to_string(major) + "." + std::to_string(minor);
  name += " build " + std::to_string(build);
  return servicePack.empty() ? name : name + " " + servicePack;
}

bool IsValidComputerName(const std::string& name) {
  // At most 63 characters, not starting with a hyphen or a dot. Only ASCII letters, digits, '-'
  // and '.' pass, so an underscore fails.
  if (name.empty() || name.size() > 63 || name.front() == '-' || name.front() == '.') return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace platform
