#pragma once
// The text of the system facts that every system treats alike (see SystemFacts.h).

#include <string>
#include <string_view>

namespace platform::common {

// A fact of the firmware (a board's vendor or name) as read, trimmed; empty for a placeholder
// that the firmware leaves where its maker wrote nothing ("To be filled by O.E.M.", ...).
std::string FirmwareFact(std::string_view text);

// The motherboard's name of its vendor's and its own, either of which may be empty.
std::string BoardName(const std::string& vendor, const std::string& board);

}  // namespace platform::common
