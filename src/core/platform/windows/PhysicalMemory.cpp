#include "core/platform/PhysicalMemory.h"

#include <windows.h>

#include <cerrno>

namespace platform {

std::uint64_t BasePageBytes() {
  static const std::uint64_t bytes = [] {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize ? std::uint64_t(info.dwPageSize) : std::uint64_t{4096};
  }();
  return bytes;
}

// Windows has no page map that a program may read, nor a way to take a page out of use.
std::string PageMapPath() { return std::string(); }

std::optional<std::uint64_t> PhysicalAddressOf(const void* /*address*/, std::string* whyNot) {
  if (whyNot) *whyNot = "not read on Windows";
  return std::nullopt;
}

std::string SoftOfflinePagePath() { return std::string(); }

int SoftOfflinePage(std::uint64_t /*physicalAddress*/) { return ENOSYS; }

bool OfflinesPages() { return false; }

}  // namespace platform
