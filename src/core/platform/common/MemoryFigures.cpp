// The readings of the kernel's memory figures that WorkingMemory.h declares, pure text work
// shared by every system (tests feed them any text).
#include "core/platform/WorkingMemory.h"

#include <sstream>

namespace platform {

namespace {

std::optional<std::uint64_t> ParseCount(const std::string& text) {
  std::istringstream in(text);
  std::uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> ParseMemAvailable(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    const auto kib = ParseCount(line.substr(13));
    if (kib) return *kib * 1024;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> CgroupRoom(const std::string& limit, const std::string& usage) {
  const auto max = ParseCount(limit);
  const auto used = ParseCount(usage);
  if (!max || !used) return std::nullopt;
  return *max > *used ? *max - *used : 0;
}

}  // namespace platform
