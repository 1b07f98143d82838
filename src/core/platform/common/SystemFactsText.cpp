#include "core/platform/common/SystemFactsText.h"

#include "core/platform/SystemFacts.h"

namespace platform {

using namespace common;

std::string common::FirmwareFact(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  for (const std::string_view placeholder : {"To be filled by O.E.M.", "Default string", "Not Specified",
                                             "Not Applicable", "None"})
    if (text == placeholder) return {};
  return std::string(text);
}

std::string common::BoardName(const std::string& vendor, const std::string& board) {
  return vendor.empty() || board.empty() ? vendor + board : vendor + " " + board;
}

bool IsValidComputerName(const std::string& name) {
  if (name.empty() || name.size() > 63 || name.front() == '-' || name.front() == '.') return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace platform
